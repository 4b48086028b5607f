// The demo played from its logo to its exit as a player plays it, one step
// after another: each step waits for its screen, checks what the player sees,
// then acts. The screens' own tests look at each screen; this one shows that
// they connect into one game.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app_run_support.h"
#include "base/file/archive.h"
#include "base/file/data_path.h"
#include "demogen/demo_palette.h"
#include "screens/config/config_layout.h"
#include "screens/config/config_scene.h"
#include "screens/data/data_scene.h"
#include "screens/gallery/cg_view_scene.h"
#include "screens/gallery/inner_cg_view_scene.h"
#include "screens/replay/play_view_list.h"
#include "screens/replay/play_view_scene.h"
#include "screens/sound_room/sound_view_scene.h"
#include "screens/system/menu_bar.h"
#include "sound/sound_group.h"
#include "talk/config_slots.h"
#include "talk/script_read_checker.h"
#include "talk/talk_sound_manager.h"
#include "writers/read_file.h"

namespace screens_test {
namespace {

namespace pal = demo_palette;
namespace lay = config_layout;
using VeskGameSDK4th::GameBase::CButton;
using VeskGameSDK4th::GameLibrary::CGameData;
using VeskGameSDK4th::GameLibrary::CTalkManager;
using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

// A frame as an 8-bit RGB PNG, so that a failed step leaves a picture of what
// the player saw.
bool WritePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int w, int h) {
  // An empty frame, or one with fewer pixels than w times h, gives false before the file is
  // opened, so the loop below never reads past the vector and the caller reports the picture as
  // not written.
  if (w <= 0 || h <= 0 || pixels.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return false;
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(h) * (static_cast<std::size_t>(w) * 3 + 1));
  for (int y = 0; y < h; ++y) {
    // Each PNG row begins with a filter byte; 0 means the row's bytes are stored as they are. That
    // is the + 1 in the reserve above.
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
      // A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The casts drop
      // everything above the low byte, so the top byte of the pixel never reaches the picture.
      raw.push_back(static_cast<std::uint8_t>(p >> 16));
      raw.push_back(static_cast<std::uint8_t>(p >> 8));
      raw.push_back(static_cast<std::uint8_t>(p));
    }
  }
  // compressBound gives the largest size the packed data can take. compress needs that much room
  // and then overwrites packedSize with the real length, to which the vector is cut; without the
  // cut the image chunk would end in stray bytes.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
  packed.resize(packedSize);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // PNG numbers are stored with the high byte first: 800, which is 0x00000320, goes out as 00 00
  // 03 20.
  auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  // A chunk is its data length, a four-letter type, the data and a CRC. The length counts the data
  // only, while the CRC covers type and data, so it starts 4 bytes in, past the length.
  auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    be32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + 4, static_cast<uInt>(out.size() - 4))));
    std::fwrite(out.data(), 1, out.size(), f);
  };
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::fwrite(kSignature, 1, 8, f);
  std::vector<std::uint8_t> header;
  be32(header, static_cast<std::uint32_t>(w));
  be32(header, static_cast<std::uint32_t>(h));
  // 8 bits a sample, colour type 2 (RGB without alpha), then the standard compression and filter
  // methods and no interlacing. The row layout built above depends on these values.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  // Closing flushes what is still buffered, so a write that fails only at this point also gives
  // false.
  return std::fclose(f) == 0;
}

// A game record without the time of its last save (values 0 to 5), the saved
// flag and the talk engine's record, whose state the waiting message shows.
std::vector<std::uint8_t> RecordBytes(const CGameData& record) {
  // The work is done on a copy, so the running game's record stays as it is. The blank record
  // supplies an untouched talk engine state to put over the copied one, which makes two snapshots
  // comparable byte by byte.
  CGameData copy, blank;
  copy.Copy(record);
  copy.GetTalkData().Copy(blank.GetTalkData());
  std::fill(copy.m_SystemValue.begin(), copy.m_SystemValue.begin() + 6, 0);
  copy.m_Saved = false;
  VeskGameSDK4th::Base::File::CArchive archive(true);
  copy.Serialize(archive);
  return archive.GetBuffer();
}

// The message a talk engine waits on (typed out, window still), or null.
const std::string* Waiting(CApp* app, CTalkManager* talk) {
  // Callers pass the result of story or replay straight in, so a null engine is an ordinary case
  // and means that nothing waits. The same answer during a scene change keeps steps from acting on
  // a screen that is about to go.
  if (talk == nullptr || app->IsSceneChanging()) return nullptr;
  auto* msgs = talk->GetMessageManager();
  if (msgs == nullptr || !msgs->IsTextBusy() || msgs->IsTextShowing() || msgs->IsWindowMoving()) return nullptr;
  // The pointer leads into the live message task, so it is good only for the current pass. A step
  // that needs the text later copies the string, as savedMessage and waitingBefore do.
  return &msgs->GetMsgTask()->GetMessage().m_Text;
}
bool WaitsOn(CApp* app, CTalkManager* talk, const char* text) {
  const std::string* waiting = Waiting(app, talk);
  return waiting && waiting->find(text) != std::string::npos;
}
// A message window button of a talk engine, shown on its plate.
CButton* WindowButton(CApp* app, CTalkManager* talk, int id) {
  // With no message waiting there is no button either, so a step that needs one holds off until
  // the text is typed out and the window is still. A negative slot below means the button is not
  // on the plate.
  if (Waiting(app, talk) == nullptr) return nullptr;
  auto* msgs = talk->GetMessageManager();
  const int slot = msgs->GetButtonSlot(id);
  return slot < 0 ? nullptr : &msgs->GetWinTask()->GetButton(slot);
}
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The first short run prepares the user folder. Then a list of steps is built, without any of them
// running, and a second run plays it in order. The checks after that run read the files the
// program left behind.
TEST_F(DemoRun, PlaysTheWholeGame) {
  // A user folder as a player who has passed the start-up screen and seen the
  // staff roll once would have it, skipping unread lines too.
  Run([](int n, CApp* app) {
    // The options are set on the first pass of a run of their own, so that the program starts the
    // real playthrough with them already in its kept configuration.
    if (n == 1) {
      CConfigData& config = app->m_ConfigData;
      config.m_GlobalValue[kGlobalStartUpDone] = 1;
      config.m_Config[kConfigStartWithLogo] = 1;
      config.m_Config[kConfigSkipReadOnly] = 0;
      config.m_GlobalValue[kGlobalStaffRollSeen] = 1;
    }
    // Passes 1 to 3 go on and the fourth ends this run.
    return n < 4;
  });
  InstallPresentHook();

  // The driver asks ready on each pass until it gives true, then calls act once. A ready may
  // therefore keep a count between passes, as the sound room's pitch step does.
  struct Step {
    std::string name;
    std::function<bool(CApp*)> ready;
    std::function<void(CApp*)> act;
  };
  std::vector<Step> steps;
  // The order of the calls is the order of play. The stored functions hold references to locals of
  // this test, so whatever they capture by reference has to be declared outside any inner block
  // and live until the run has ended.
  auto step = [&steps](std::string name, std::function<bool(CApp*)> ready, std::function<void(CApp*)> act) {
    steps.push_back({std::move(name), std::move(ready), std::move(act)});
  };

  // --- What the player sees and does, at the screen's scale ---
  int pass = 0;
  // Worked out at each call and not once, because the playthrough changes the window size halfway.
  // At 1280 the factor is 1; at 1024 it is 0.8, and at(580) gives 464. Fractions are cut off:
  // at(383) gives 306.
  auto scale = [this] { return static_cast<float>(frameWidth_) / 1280.0f; };
  auto at = [&](int design) { return static_cast<int>(static_cast<float>(design) * scale()); };
  auto clickAt = [&](CApp* app, int designX, int designY) {
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, at(designX), at(designY));
  };
  // Takes a point already in frame pixels, such as the centre of a hit rectangle. Passing it
  // through at() would scale it twice once the window is smaller than 1280.
  auto clickScreen = [](CApp* app, POINT p) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x, p.y); };
  auto rightClick = [&](CApp* app) { Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, at(640), at(360)); };
  auto key = [](CApp* app, WPARAM k) {
    platform::PostInputMessage(app->GetHWnd(), WM_KEYDOWN, k, 0);
    platform::PostInputMessage(app->GetHWnd(), WM_KEYUP, k, 0);
  };
  auto moveTo = [](CApp* app, POINT p) {
    platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  };
  // A mismatch is recorded but does not stop the step, so its action still happens and the later
  // steps can be reached. The colour is compared through Near, not for exact equality.
  auto looks = [&](int designX, int designY, std::uint32_t colour) {
    const std::uint32_t p = Pixel(at(designX), at(designY));
    EXPECT_TRUE(Near(p, colour)) << "at " << designX << "," << designY << ": " << std::hex << p << " not " << colour;
  };
  // The story's talk engine while the story is the screen shown, else null.
  auto story = [](CApp* app) -> CTalkManager* {
    // The talk manager can exist while another screen is in front, so the current scene's own type
    // decides. Giving null there is what stops advance from clicking into the configuration or the
    // gallery.
    auto* control = app->m_pSceneTaskControl;
    if (control == nullptr || !control->HasCurrentScene()) return nullptr;
    auto* shown = dynamic_cast<CGameMainScene*>(control->GetTaskControl().GetTask(control->GetCurrentScene()));
    return shown ? app->m_pTalkManager : nullptr;
  };
  // The state alone is not enough: the flip state must be -1 and no scene change may run, or a
  // click could arrive while the menu is still turning in.
  auto titleIn = [](CApp* app, int state) {
    CTitleScene* title = Current<CTitleScene>(app, SceneKind::kTitle);
    return title && title->GetState() == state && title->GetFlipState() == -1 && !app->IsSceneChanging() ? title
                                                                                                          : nullptr;
  };
  auto idle = [](auto* scene, CApp* app) { return scene && !app->IsSceneChanging() ? scene : nullptr; };
  // Despite its name, question is compared with the confirmation window's state, kClosed or kOpen,
  // and not with the kind of question it asks. A screen that is still turning its page gives null.
  auto dataScreen = [idle](CApp* app, int kind, int question) -> CDataScene* {
    CDataScene* scene = idle(Current<CDataScene>(app, kind), app);
    if (scene == nullptr || scene->GetDirection() != CDataScene::kNoTurn) return nullptr;
    return scene->GetConfirmationWindow()->GetState() == question ? scene : nullptr;
  };
  auto config = SettledConfig;
  auto gallery = SettledGallery;
  auto viewer = [idle](CApp* app) { return idle(Current<CInnerCgViewScene>(app, SceneKind::kInnerCgView), app); };
  auto replayList = [idle](CApp* app) { return idle(Current<CPlayViewScene>(app, SceneKind::kPlayView), app); };
  // The room counts as ready only once the emblem's spin reads exactly -360 degrees, so no click
  // is sent during the opening turn.
  auto room = [idle](CApp* app) -> CSoundViewScene* {
    CSoundViewScene* scene = idle(Current<CSoundViewScene>(app, SceneKind::kSoundView), app);
    return scene && scene->GetParts().GetEmblemSpin().GetDegrees() == -360 ? scene : nullptr;
  };
  // Menu bar positions are in the 1280-wide design and go through clickAt, which scales them. The
  // offset of 60 and 20 moves the click from the item's corner onto its face.
  auto barItem = [&](CApp* app, int item) {
    const POINT p = CMenuBar::ItemPosition(item);
    clickAt(app, p.x + 60, p.y + 20);
  };
  // A button's own position is already in frame pixels, so it is clicked unscaled, 6 pixels inside
  // its corner. Mixing this up with barItem goes unnoticed at 1280 and misses at 1024.
  auto press = [](CApp* app, const CButton& button) {
    const POINT p = button.GetPosition();
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x + 6, p.y + 6);
  };
  // A message window button takes two steps: the pointer onto it, then the
  // click once the plate shows it under the pointer.
  auto windowButton = [&](const std::string& name, std::function<CTalkManager*(CApp*)> talk, int id,
                          std::function<bool(CApp*)> also = nullptr) {
    // These functions run long after this call has returned, so they copy talk, id and also;
    // references to the parameters would dangle. The extra condition is asked only here, before
    // the pointer moves, and not again before the click.
    step("point at the message window's " + name,
         [=](CApp* app) { return WindowButton(app, talk(app), id) != nullptr && (!also || also(app)); },
         [=](CApp* app) { moveTo(app, Centre(WindowButton(app, talk(app), id)->GetHitRect())); });
    // The button is looked up afresh, since the pointer move takes effect on a later pass and the
    // plate may have changed by then.
    step("click " + name,
         [=](CApp* app) {
           CButton* button = WindowButton(app, talk(app), id);
           return button && button->IsMouseOver();
         },
         [=](CApp* app) { clickScreen(app, Centre(WindowButton(app, talk(app), id)->GetHitRect())); });
  };

  // Clicks through the story's messages while `advanceUntil` is set and false.
  std::function<bool(CApp*)> advanceUntil;
  // Far enough in the past that the three-pass spacing does not hold back the first click.
  int lastAdvance = -100;
  // Runs on each pass beside the steps. It clicks only while a target is set and not yet met, only
  // on a waiting story message, and at most once in three passes: after a click on pass 50 the
  // next can come on pass 53.
  auto advance = [&](CApp* app) {
    if (!advanceUntil || advanceUntil(app) || pass < lastAdvance + 3) return;
    if (Waiting(app, story(app)) == nullptr) return;
    clickAt(app, 640, 200);
    lastAdvance = pass;
  };

  // What the mixer played last, left channel, and one frequency's strength in it.
  std::vector<std::int16_t> heard;
  // The samples alternate left and right, so every second one is kept. The buffer holds the latest
  // 4410, a tenth of a second at 44100 Hz, so older sound drops out after about six passes of 735.
  auto listen = [&heard](const std::vector<std::int16_t>& out) {
    for (std::size_t i = 0; i < out.size(); i += 2) heard.push_back(out[i]);
    if (heard.size() > 4410) heard.erase(heard.begin(), heard.end() - 4410);
  };
  // Measures each candidate pitch with the Goertzel recurrence and returns the strongest. A tenth
  // of a second separates tones about 10 Hz apart, and the closest two in the list, 262 and 294,
  // lie 32 apart. The starting strength of 1e9 is a floor: silence or faint sound gives 0.
  auto loudestMusic = [&heard] {
    double best = 0.0, bestStrength = 1e9;
    for (const double hz : {196.0, 262.0, 294.0, 349.0, 392.0, 523.0}) {
      const double w = 2.0 * 3.14159265358979 * hz / 44100.0, c = 2.0 * std::cos(w);
      double s1 = 0.0, s2 = 0.0;
      for (const std::int16_t x : heard) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      // The squared magnitude at this frequency, taken from the last two recurrence values, so no
      // phase or complex number is needed.
      const double strength = s1 * s1 + s2 * s2 - c * s1 * s2;
      if (strength > bestStrength) {
        best = hz;
        bestStrength = strength;
      }
    }
    return best;
  };
  auto storyMusic = [](CApp* app) -> VeskGameSDK4th::Base::CSoundEx* {
    if (app->m_pTalkManager == nullptr) return nullptr;
    return app->m_pTalkManager->GetSoundManager()->GetSound(VeskGameSDK4th::Base::kSoundGroupMusic, 0);
  };

  std::string savedMessage, thumbnailPath;
  std::vector<std::uint8_t> gameBefore;
  std::string waitingBefore;
  // Shared between steps: markedAt is the pass of an action from which a later step counts its
  // wait, trackAlone a run of passes with the room's music alone, and loadsBefore the
  // configuration's load count before the size change.
  int markedAt = -1, trackAlone = 0, loadsBefore = 0;
  bool exitAnswered = false;

  // 1. The logo, its two waits cut by a key; the title's logo, a key.
  step("the logo's first wait",
       [](CApp* app) {
         CLogoScene* logo = Current<CLogoScene>(app, SceneKind::kLogo);
         return logo && logo->GetState() == CLogoScene::kFirstWait;
       },
       [&](CApp* app) {
         looks(20, 20, pal::kLogoBackground);
         // 0x20 is the virtual key code of the space bar.
         key(app, 0x20);
       });
  step("the logo's second wait",
       [](CApp* app) {
         CLogoScene* logo = Current<CLogoScene>(app, SceneKind::kLogo);
         return logo && logo->GetState() == CLogoScene::kSecondWait;
       },
       [&](CApp* app) { key(app, 0x20); });
  step("the title waits under its logo", [&](CApp* app) { return titleIn(app, CTitleScene::kLogoWait) != nullptr; },
       [&](CApp* app) {
         EXPECT_TRUE(app->m_BgmSound.IsPlay());
         key(app, 0x20);
       });

  // 2. A new game; the first part clicked through to the choice; "CHOICE B".
  step("the main menu flipped in: start", [&](CApp* app) { return titleIn(app, CTitleScene::kMainMenu) != nullptr; },
       [&](CApp* app) {
         looks(580 + 4, 363 + 4, pal::MainMenuCell(0, pal::kNormal));
         clickAt(app, 580, 383);
         // From here advance clicks through the messages until the choice is on screen. The
         // condition stays set until the next step clears it, so that step must be the one that
         // waits for the choice.
         advanceUntil = [](CApp* a) { return CurrentChoice(a) != nullptr; };
       });
  step("the choice",
       [&](CApp* app) {
         CGameSelectionScene* choice = CurrentChoice(app);
         return choice && choice->GetState() == CGameSelectionScene::kChoosing && !app->IsSceneChanging();
       },
       [&](CApp* app) {
         advanceUntil = nullptr;
         // The three cells lie 80 apart, so the samples are taken at y 176, 256 and 336, close to
         // each cell's top edge.
         for (int i = 0; i < 3; ++i) looks(515 + 20, 168 + 80 * i + 8, pal::ChoiceCell(i, pal::kNormal));
         // The value is 3 while nothing is chosen and becomes 1, the index of the button clicked
         // below. The next step checks both that change and that the snapshot still holds 3.
         EXPECT_EQ(app->m_GameData.m_SystemValue[131], 3);
         CGameSelectionScene* choice = CurrentChoice(app);
         const POINT p = choice->GetButton(1).GetPosition();
         const SIZE size = choice->GetButton(1).GetSize();
         // The button's position is in frame pixels and is used as it stands, while its size is in
         // design units and has to be scaled to find the middle.
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x + at(size.cx / 2), p.y + at(size.cy / 2));
       });
  step("part 01 after choice B", [&](CApp* app) { return WaitsOn(app, story(app), "Part one."); },
       [&](CApp* app) {
         EXPECT_EQ(app->m_GameData.m_SystemValue[131], 1);
         // The snapshot taken as the choice opened.
         EXPECT_EQ(app->m_SelectionGameData.m_SystemValue[131], 3);
         EXPECT_EQ(app->m_SelectionGameData.m_SystemValue[90], 1);
         // Looks for white pixels in a band from 140 to 20 design units above the bottom edge,
         // which shows that the message was really drawn and not just held by the engine.
         EXPECT_GT(WhiteInk(at(30), frameHeight_ - at(140), at(1200), frameHeight_ - at(20)), 20);
         savedMessage = *Waiting(app, story(app));
       });

  // 3. Save in slot 1.
  windowButton("Save", story, CTalkMessageManager::kSave);
  step("the save screen: slot 1", [&](CApp* app) { return dataScreen(app, SceneKind::kSave, CConfirmationWindow::kClosed); },
       [&](CApp* app) {
         CDataScene* save = Current<CDataScene>(app, SceneKind::kSave);
         EXPECT_TRUE(save->GetMenuBar().GetButton(CMenuBar::kSave).IsCheck());
         // Slots count from 0 here and from 1 in the file names: slot 0 is written as save001.
         const POINT p = CDataScene::SlotFramePosition(0);
         clickAt(app, p.x + 20, p.y + 20);
       });
  step("asked to save; yes", [&](CApp* app) { return dataScreen(app, SceneKind::kSave, CConfirmationWindow::kOpen); },
       [&](CApp* app) {
         EXPECT_EQ(Current<CDataScene>(app, SceneKind::kSave)->GetConfirmationWindow()->GetQuestion(),
                   CConfirmationWindow::kSaveNew);
         clickAt(app, 376, 331);
       });
  step("saved: the three files; back",
       [&](CApp* app) {
         // Waits for the question to close as well as for the slot to turn saved, so the right
         // click that follows reaches the screen and not the confirmation window.
         CDataScene* save = dataScreen(app, SceneKind::kSave, CConfirmationWindow::kClosed);
         return save && save->GetSlotState(0) == CDataScene::SlotState::kSaved;
       },
       [&](CApp* app) {
         for (const char* name : {"\\save001.sav", "\\save001s.sav", "\\save001.bmp"}) {
           std::string native;
           EXPECT_TRUE(VeskGameSDK4th::Base::File::ResolveExistingName(CGameMainScene::SaveFolder() + name, &native))
               << name;
           // The resolved path is kept because the thumbnail is opened after the run, when no
           // screen is left to ask for it.
           if (std::string(name).ends_with(".bmp")) thumbnailPath = native;
         }
         EXPECT_TRUE(Current<CDataScene>(app, SceneKind::kSave)->HasThumbnail(0));
         rightClick(app);
       });

  // 4. On a message further, Load brings the saved one back.
  step("the same message; on to the next", [&](CApp* app) { return Waiting(app, story(app)) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(*Waiting(app, story(app)), savedMessage);
         clickAt(app, 640, 200);
       });
  // Load is pressed only once a different message waits. On the saved message itself, finding the
  // same text after loading would prove nothing.
  windowButton("Load", story, CTalkMessageManager::kLoad,
               [&](CApp* app) { return Waiting(app, story(app)) && *Waiting(app, story(app)) != savedMessage; });
  step("the load screen: slot 1", [&](CApp* app) { return dataScreen(app, SceneKind::kLoad, CConfirmationWindow::kClosed); },
       [&](CApp* app) {
         const POINT p = CDataScene::SlotFramePosition(0);
         clickAt(app, p.x + 20, p.y + 20);
       });
  step("asked to load; yes", [&](CApp* app) { return dataScreen(app, SceneKind::kLoad, CConfirmationWindow::kOpen); },
       [&](CApp* app) { clickAt(app, 376, 331); });
  step("the saved message waits again", [&](CApp* app) { return Waiting(app, story(app)) != nullptr; },
       [&](CApp* app) { EXPECT_EQ(*Waiting(app, story(app)), savedMessage); });

  // 5. The configuration: 1024 x 576, one option of each group, a slider.
  windowButton("Config", story, CTalkMessageManager::kConfig);
  step("the configuration: 1024 x 576", [&](CApp* app) { return config(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_FALSE(config(app)->GetMenuBar().GetButton(CMenuBar::kSave).IsDisable());
         // Remembered so that the next step can tell the rebuilt screen from the old one, whose
         // buttons still lie at the old size.
         loadsBefore = config(app)->GetLoadCount();
         press(app, config(app)->GetDisplayButton(lay::kFirstSizeButton + 1));
       });
  // Four passes beyond the guard, so a click never falls on its last frame.
  constexpr int kGuarded = CConfigScene::kInputGuardFrames + 4;
  step("the window and the screen at s = 0.8: waits off",
       [&](CApp* app) {
         // The window, the drawn frame and the reloaded screen need not change on the same pass.
         // All three are required before a button position is read.
         return Client(app).cx == 1024 && frameWidth_ == 1024 && config(app) &&
                config(app)->GetLoadCount() > loadsBefore;
       },
       [&](CApp* app) {
         EXPECT_EQ(Client(app).cy, 576);
         CConfigScene* c = config(app);
         // The design position 323 times 0.8 is 258.4, cut to 258.
         EXPECT_EQ(c->GetDisplayButton(lay::kFirstSizeButton + 1).GetPosition().x, static_cast<int>(323 * 0.8f));
         EXPECT_TRUE(c->GetDisplayButton(lay::kFirstSizeButton + 1).IsCheck());
         markedAt = pass;
       });
  // Input stays deaf for a while after a size click.
  step("waits off", [&](CApp* app) { return config(app) && pass > markedAt + kGuarded; },
       [&](CApp* app) {
         press(app, config(app)->GetDisplayButton(13));
         markedAt = pass;
       });
  step("right click 2", [&](CApp* app) { return config(app) && pass > markedAt + kGuarded; },
       [&](CApp* app) {
         // A click is only posted by a step and handled on a later pass, so each option's new
         // value is checked by the step after the one that clicked it.
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigWaits], 0);
         press(app, config(app)->GetControlButton(3));
       });
  step("voices go on as the text advances", [&](CApp* app) { return config(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigRightClick], 2);
         press(app, config(app)->GetVoiceButton(lay::kKeepOnAdvance));
       });
  step("the text speed one up", [&](CApp* app) { return config(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigStopVoiceOnErase], 0);
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigTextSpeed], 50);
         press(app, config(app)->GetStepButton(3));
       });
  step("back to the story", [&](CApp* app) { return config(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigTextSpeed], 51);
         press(app, config(app)->GetCommandButton(lay::kBack));
       });
  step("the story at the new size; on past part 06", [&](CApp* app) { return Waiting(app, story(app)) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(*Waiting(app, story(app)), savedMessage);
         // Advancing past part six matters beyond the story itself: the replay list visited later
         // expects its first entry to be unlocked.
         advanceUntil = [](CApp* a) { return WaitsOn(a, a->m_pTalkManager, "Part seven."); };
       });

  // 6. Through the menu bar: the gallery and its viewer, the replay list and
  // a replay, the sound room; then back to the story as it was.
  step("part 07", [&](CApp* app) { return WaitsOn(app, story(app), "Part seven."); },
       [&](CApp* app) {
         advanceUntil = nullptr;
         // The text and the record are taken before the tour of the other screens and compared
         // when the story comes back, to show that gallery, replay and sound room leave the game
         // alone.
         waitingBefore = *Waiting(app, story(app));
         gameBefore = RecordBytes(app->m_GameData);
       });
  windowButton("Config", story, CTalkMessageManager::kConfig);
  step("the bar's gallery", [&](CApp* app) { return config(app) != nullptr; },
       [&](CApp* app) { barItem(app, CMenuBar::kCgView); });
  step("the gallery: three unlocked, a locked one clicked", [&](CApp* app) { return gallery(app) != nullptr; },
       [&](CApp* app) {
         CCgViewScene* g = gallery(app);
         for (int c = 0; c < 12; ++c) {
           SCOPED_TRACE(c);
           EXPECT_EQ(g->IsUnlocked(c), c < 3);
           EXPECT_EQ(g->GetFrame(c).IsDisable(), c >= 3);
         }
         for (int c = 0; c < 3; ++c) {
           const POINT thumb = CCgViewScene::ThumbnailPosition(c);
           looks(thumb.x + 6, thumb.y + 6, pal::GalleryThumbnail(c));
         }
         const POINT locked = CCgViewScene::FramePosition(4);
         clickAt(app, locked.x + 100, locked.y + 50);
         markedAt = pass;
       });
  // Nothing happening cannot be waited for directly, so 30 passes go by with the gallery still in
  // front. The return value of -1 then confirms that the locked cell opened nothing.
  step("no viewer; the wide picture's cell, pointer at the left",
       [&](CApp* app) { return gallery(app) != nullptr && pass > markedAt + 30; },
       [&](CApp* app) {
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigGalleryReturn], -1);
         const POINT wide = CCgViewScene::FramePosition(2);
         clickAt(app, wide.x + 100, wide.y + 50);
       });
  step("the viewer", [&](CApp* app) { return viewer(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(viewer(app)->GetPictureName(), "cg\\gallery_03_1.bmp");
         // The far left edge brings the wide picture to its left end. The next step gives it more
         // than 10 passes to get there before it expects a pan of 0 and the left end's colour.
         moveTo(app, POINT{0, at(300)});
         markedAt = pass;
       });
  step("its labelled picture; back", [&](CApp* app) { return viewer(app) != nullptr && pass > markedAt + 10; },
       [&](CApp* app) {
         EXPECT_EQ(viewer(app)->GetPanX(), 0);
         looks(10, 300, pal::kGalleryWideLeft);
         looks(330, 100, pal::GalleryPicture(2, 0));
         clickAt(app, 279 + 106 * CInnerCgViewScene::kBack + 50, 643 + 30);
       });
  step("the gallery; the bar's replay list", [&](CApp* app) { return gallery(app) != nullptr; },
       [&](CApp* app) { barItem(app, CMenuBar::kPlayView); });
  step("the replay list: part 06 unlocked", [&](CApp* app) { return replayList(app) != nullptr; },
       [&](CApp* app) {
         CPlayViewScene* list = replayList(app);
         EXPECT_TRUE(list->IsUnlocked(0));
         EXPECT_FALSE(list->IsUnlocked(1));
         EXPECT_FALSE(list->IsUnlocked(2));
         const POINT picture = CPlayViewScene::ThumbnailPosition(0);
         looks(picture.x + 6, picture.y + 6, pal::kReplayThumbnailColours[0]);
         const POINT button = CPlayViewScene::ThumbnailButtonPosition(0);
         clickAt(app, button.x + 40, button.y + 30);
       });
  // A replay has a talk engine of its own, separate from the story's. It is handed out only while
  // a replay scene is counted, so the steps below cannot take the story's window for the replay's.
  auto replay = [](CApp* app) { return app->m_PlayViewSceneCount != 0 ? app->m_pPlayViewTalkManager : nullptr; };
  step("part 06 replays", [&](CApp* app) { return WaitsOn(app, replay(app), "Part six."); },
       [&](CApp* app) { EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalReplayRunning], 1); });
  windowButton("Exit of the replay", replay, CTalkMessageManager::kExit);
  step("back in the list; the bar's sound room",
       [&](CApp* app) { return replayList(app) != nullptr && app->m_PlayViewSceneCount == 0; },
       [&](CApp* app) {
         EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalReplayRunning], 0);
         barItem(app, CMenuBar::kSoundView);
       });
  step("the sound room: the heard tracks; the second piece of music", [&](CApp* app) { return room(app) != nullptr; },
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         // Buttons 0, 1 and 3 can be pressed; 2, 4 and 5 are disabled.
         for (int i = 0; i < 6; ++i) EXPECT_EQ(r->GetTrackButton(i).IsDisable(), i == 2 || i >= 4) << i;
         clickScreen(app, Centre(r->GetTrackButton(3).GetHitRect()));
       });
  step("selected; play", [&](CApp* app) { return room(app) && room(app)->GetCurrentTrack() == 3; },
       [&](CApp* app) {
         clickAt(app, 443 + 70 * CSoundViewScene::kPlay + 32, 614 + 32);
         trackAlone = 0;
       });
  step("its pitch in the mixer's output",
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         VeskGameSDK4th::Base::CSoundEx* music = storyMusic(app);
         const bool alone = r && r->IsPlaying() && (music == nullptr || music->GetVolumeLevel() == 0);
         // Counts passes in a row and falls back to 0 as soon as the story's music is heard. Eight
         // passes of 735 make 5880 samples, more than the 4410 kept, so the pitch is measured on
         // the room's track alone.
         trackAlone = alone ? trackAlone + 1 : 0;
         return trackAlone >= 8;
       },
       [&](CApp* app) {
         EXPECT_EQ(room(app)->GetCurrentTrack(), 3);
         EXPECT_EQ(loudestMusic(), 349.0);
         barItem(app, CMenuBar::kBack);
       });
  step("the story as it was", [&](CApp* app) { return Waiting(app, story(app)) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(*Waiting(app, story(app)), waitingBefore);
         EXPECT_TRUE(RecordBytes(app->m_GameData) == gameBefore);
       });

  // 7. Skipped to the end; the staff roll, skipped by a click once its logo shows.
  windowButton("Skip", story, CTalkMessageManager::kSkip);
  step("the staff roll's logo",
       [&](CApp* app) {
         CGameStaffRollScene* roll = CurrentStaffRoll(app);
         // The logo has to be in place, fully opaque and past the fade; earlier, its pixel would
         // show a blend and fail the colour check.
         return roll && roll->GetPhase() == 0 && roll->GetLineStep(0) == 7 && roll->GetLogoAlpha() == 255 &&
                roll->GetFadeState() == CGameStaffRollScene::kShown;
       },
       [&](CApp* app) {
         CGameStaffRollScene* roll = CurrentStaffRoll(app);
         looks(roll->GetLogoX() + 289, 125, pal::kTitleLogo);
         EXPECT_EQ(Pixel(20, at(600)), 0u);
         clickAt(app, 640, 360);
       });
  step("the title after the roll", [&](CApp* app) { return titleIn(app, CTitleScene::kLogoWait) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(app->m_pGameMainScene, nullptr);
         key(app, 0x20);
       });
  // The menu rows lie 46 apart from y 363. Exit is the row with index 5, so the click lands at 363
  // + 230 + 20 = 613.
  step("its main menu: exit", [&](CApp* app) { return titleIn(app, CTitleScene::kMainMenu) != nullptr; },
       [&](CApp* app) { clickAt(app, 580, 363 + 46 * 5 + 20); });

  // 8. Exit, yes: the program ends by itself.
  step("asked to end; yes",
       [&](CApp* app) {
         CTitleScene* title = titleIn(app, CTitleScene::kMainMenu);
         return title && title->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen;
       },
       [&](CApp* app) {
         clickAt(app, 376, 331);
         exitAnswered = true;
       });

  // Set up before the run so that it catches the program's trace lines from the start; they are
  // searched at the end of the test.
  vesk_test::TraceCapture trace;
  std::size_t next = 0;
  int lastAct = -100;
  std::string failedStep;
  // A bound for a step that never becomes ready: the run then ends with hitLimit_ set and the step
  // is named below.
  passLimit_ = 20000;
  Run([&](int n, CApp* app) {
    pass = n;
    listen(audio_.Pump(735));
    // Going on after the last step makes the program end by its own exit. Returning false here
    // would stop the run from outside and hide an exit that does not work.
    if (next == steps.size()) return true;  // Exit answered: the program ends by itself
    advance(app);
    // At least four passes lie between two actions, so posted input is handled before the next
    // screen is judged. The test of the pass number comes first, which means ready is not even
    // asked during that gap.
    if (n < lastAct + 4 || !steps[next].ready(app)) return true;
    {
      SCOPED_TRACE("step: " + steps[next].name);
      steps[next].act(app);
    }
    // HasFailure covers the whole test so far, so only the first step after which it turns true is
    // kept. The steps go on regardless, and the last frame may thus show a later screen than the
    // failed one.
    if (failedStep.empty() && HasFailure()) failedStep = steps[next].name;
    ++next;
    lastAct = n;
    return true;
  });
  if (next < steps.size()) {
    ADD_FAILURE() << "never reached the step: " << steps[next].name;
    if (failedStep.empty()) failedStep = steps[next].name;
  }
  if (!failedStep.empty()) {
    const std::string shot = folder_.Path() + "/last-frame.png";
    ADD_FAILURE() << "first failed at the step \"" << failedStep << "\"; the last frame: " << shot
                  << (WritePng(shot, frame_, frameWidth_, frameHeight_) ? "" : " (not written)");
  }
  EXPECT_TRUE(exitAnswered);
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);

  // The thumbnail of the save shows the story's background.
  const std::vector<std::uint8_t> bmp = vesk_test::ReadBytes(thumbnailPath);
  // 54 bytes are the BMP file header of 14 and the info header of 40, the least needed for the
  // fields read below.
  ASSERT_GE(bmp.size(), 54u);
  // BMP numbers have the low byte first, so the loop runs from the last byte down: 9A 00 00 00
  // gives 154.
  auto le = [&bmp](std::size_t offset, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | bmp[offset + static_cast<std::size_t>(i)];
    return v;
  };
  ASSERT_EQ(le(18, 4), 154u);
  ASSERT_EQ(le(22, 4), 87u);
  // Rows are stored from the bottom up and padded to 4 bytes. Row 40 from the top is stored row
  // 46, a row takes 464 bytes (462 padded), and column 5 adds 15: 46 * 464 + 15 = 21359 bytes
  // after the start of the pixels.
  const std::size_t pixelAt = le(10, 4) + (87 - 1 - 40) * ((154 * 3 + 3) / 4 * 4) + 5 * 3;
  ASSERT_LT(pixelAt + 2, bmp.size());
  // A pixel is stored as blue, green, red, so offset 2 is red and offset 1 green. The margin of 3
  // allows for small differences from scaling the frame down.
  EXPECT_NEAR(bmp[pixelAt + 2], 40, 3);
  EXPECT_NEAR(bmp[pixelAt + 1], 60, 3);

  // What the program kept: the changed options, the seen roll and the heard
  // music in the configuration; every part of the story read.
  const std::string saveFolder = folder_.Path() + "/home/VeskDemo/save/";
  VeskGameSDK4th::Base::File::CArchive archive(false);
  ASSERT_TRUE(archive.Load(saveFolder + "cfg.sav"));
  CConfigData saved;
  saved.Serialize(archive);
  EXPECT_EQ(saved.m_Config[kConfigWaits], 0);
  EXPECT_EQ(saved.m_Config[kConfigRightClick], 2);
  EXPECT_EQ(saved.m_Config[kConfigStopVoiceOnErase], 0);
  EXPECT_EQ(saved.m_Config[kConfigTextSpeed], 51);
  EXPECT_EQ(saved.m_Config[kConfigAspect43], 0);
  EXPECT_EQ(saved.m_GlobalValue[kGlobalStaffRollSeen], 1);
  ASSERT_GE(saved.m_SoundViewPlayed.size(), 6u);
  // Flags 0 to 3 are set, among them 2, whose button was disabled in the sound room: the played
  // flag alone does not decide which buttons can be pressed.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(saved.m_SoundViewPlayed[static_cast<std::size_t>(i)], i < 4 ? 1 : 0) << i;
  VeskGameSDK4th::GameLibrary::CScriptReadChecker read;
  ASSERT_TRUE(read.Load(saveFolder + "read.sav"));
  // All fourteen parts, from 00 to 13, must carry the end mark, which includes those passed by
  // skipping and not by clicks.
  for (int part = 0; part <= 13; ++part) {
    char name[32];
    std::snprintf(name, sizeof name, "scr\\ep_08_00_%02d.txt", part);
    EXPECT_TRUE(read.IsRead(play_view::kScriptEndMark, name)) << name;
  }
  EXPECT_TRUE(NoFailureTraced(trace));
  for (const std::string& line : trace.Lines()) EXPECT_EQ(line.find("refused"), std::string::npos) << line;
}

}  // namespace
}  // namespace screens_test
