/*
 * Runs one grid of slots in save or load mode, fixed by the constructor's flag. OnAdd builds the
 * kit and the number pictures, reads the layout and then makes the slot tasks and records, because
 * the grid size that sets their count comes from the layout. ShowPage refills those same tasks for
 * each sub page. A slot click in Update merely marks work: m_SavePending is carried out at the
 * start of the next update, while m_Loading fades first and then calls LoadSlot. Either flag makes
 * _IsBusy close the input, and Draw shows the state that Update left.
 */
#include "scriptframe/menus/execute_data_scene.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/path_util.h"
#include "base/string_util.h"
#include "base/system_util.h"
#include "graphics/d3d_device.h"
#include "graphics/draw_frame.h"
#include "graphics/texture_draw.h"
#include "gamebase/scene_task_control.h"
#include "gamebase/texture_pool.h"
#include "graphics/image_file.h"
#include "scriptframe/game_frame_with_script.h"
#include "talk/config_slots.h"
#include "talk/user_file_report.h"
#include "talk/save_slots.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

// The phase sits directly behind the stamp values in m_SystemValue, so InfoGlyphs reads it with
// the same checked lookup as the date and time.
constexpr int kPhaseValue = GameLibrary::kSystemStamp + GameLibrary::CGameData::kStampValueCount;

constexpr auto kButtons = WithMenuNavigationRows({
    {"#button_return", 8, 4}, {"#button_init", 0, 3},
});

// Each sum is glyph lines plus position lines. _LayoutKeys subtracts kNumberGlyphCounts again,
// which leaves 3, 11 and 9 places; these must match the sizes of m_DataNoPositions,
// m_DatePositions and m_TimePositions. All three tables here are indexed in the order kNumberData,
// kNumberDate, kNumberTime.
constexpr int kNumberLines[] = {10 + 3, 13 + 11, 13 + 9};
constexpr const char* kNumberKeys[] = {"#number_data_no", "#number_date", "#number_time"};
// Date and time have three glyphs beyond the ten digits: InfoGlyphs draws 10, 11 and 12 as the
// marks behind the first, second and third part.
constexpr int kNumberGlyphCounts[] = {10, 13, 13};

// Just the first letter of the extension counts: 's' picks the record and everything else the
// thumbnail.
std::string SlotFile(int number, const char* extension) {
  const std::string folder = GameLibrary::save_slots::SaveFolder();
  const GameLibrary::save_slots::SlotFiles files = GameLibrary::save_slots::NumberedFiles(folder, number);
  return Base::CollapseBackslashes(extension[0] == 's' ? files.record : files.thumbnail);
}

}  // namespace

CExecuteDataScene::CExecuteDataScene(bool load) : m_Load(load) {}

// OnRemove may already have run by now. Its resets can be repeated, and m_Listening keeps the
// listener from being taken off twice.
CExecuteDataScene::~CExecuteDataScene() { OnRemove(); }

std::string CExecuteDataScene::RecordFile(int number) { return SlotFile(number, "sav"); }
std::string CExecuteDataScene::ThumbnailFile(int number) { return SlotFile(number, "bmp"); }

CGameScript_ButtonSpriteTask* CExecuteDataScene::GetSlotFrame(int k) const {
  return k >= 0 && k < static_cast<int>(m_SlotFrames.size()) ? m_SlotFrames[static_cast<std::size_t>(k)].get()
                                                              : nullptr;
}
CGameScript_ButtonSpriteTask* CExecuteDataScene::GetSlotPlate(int k) const {
  return k >= 0 && k < static_cast<int>(m_SlotPlates.size()) ? m_SlotPlates[static_cast<std::size_t>(k)].get()
                                                              : nullptr;
}
CGameScript_DivideSpriteTask* CExecuteDataScene::GetThumbnail(int k) const {
  return k >= 0 && k < static_cast<int>(m_Thumbnails.size()) ? m_Thumbnails[static_cast<std::size_t>(k)].get()
                                                              : nullptr;
}
CGameScript_DivideSpriteTask* CExecuteDataScene::GetPagePicture(int index) const {
  return index >= 0 && index < kPagePictures ? m_pPagePictures[index].get() : nullptr;
}
// Null outside the page, including for the -1 that m_PointedSlot holds when no slot is pointed at;
// _DrawInfo relies on this.
const GameLibrary::CGameData* CExecuteDataScene::GetSlotData(int k) const {
  return k >= 0 && k < static_cast<int>(m_SlotData.size()) ? m_SlotData[static_cast<std::size_t>(k)].get() : nullptr;
}

// Slots fill row by row. With 4 columns, k = 6 lands in column 2 of row 1, so 2 * step.x and 1 *
// step.y are added to the origin. The check on the columns guards the division and remainder.
POINT CExecuteDataScene::GetSlotPosition(POINT origin, POINT step, int k) const {
  if (m_Columns <= 0) return origin;
  return {origin.x + k % m_Columns * step.x, origin.y + k / m_Columns * step.y};
}

// The probe is never added to a frame, so it has no kit and every entry that would write to a live
// screen stays idle.
std::vector<LayoutKey> CExecuteDataScene::LayoutKeyTable() {
  CExecuteDataScene probe(false);
  return GrammarOnly(probe._LayoutKeys());
}

// The entries capture this, so the table must not outlive the scene. The numbers must exist before
// a live table is read, because the entries write straight into them.
std::vector<LayoutKey> CExecuteDataScene::_LayoutKeys() {
  // Without a kit (for checking the grammar alone) the entries do nothing.
  const bool live = m_pKit != nullptr;
  std::vector<LayoutKey> keys;
  keys.push_back({"#frame", JoinLines(JoinLines(LayoutLines(1), LayoutLines(2, 1)), LayoutLines(18)),
                  [this, live](const CLayoutEntry& e) {
                    if (!live) return;
                    m_Columns = std::max(0, e.Int(0, 0));
                    m_Rows = std::max(0, e.Int(0, 1));
                    // Comparing with the quotient avoids a product that could overflow. For 30
                    // columns and 20 rows, 500 / 30 is 16, so the rows are cut to 16 and 480 slots
                    // remain.
                    if (m_Columns > 0 && m_Rows > kMaxSlots / m_Columns) {
                      DebugTrace("%s line %d: %d x %d slots are more than %d; cut to %d rows", e.GetFile().c_str(),
                                 e.LineNumber(0), m_Columns, m_Rows, kMaxSlots, kMaxSlots / m_Columns);
                      m_Rows = kMaxSlots / m_Columns;
                    }
                    if (m_Columns > kMaxSlots) m_Columns = kMaxSlots, m_Rows = std::min(m_Rows, 1);
                    m_PlateFile = e.Text(1);
                    m_FrameFile = e.Text(2);
                    m_PlateCells = ReadButtonCells(e, 3);
                    m_FrameCells = ReadButtonCells(e, 9);
                    m_PlateOrigin = e.Point(15);
                    m_PlateStep = e.Point(16);
                    m_FrameOrigin = e.Point(17);
                    m_FrameStep = e.Point(18);
                    m_ThumbOrigin = e.Point(19);
                    m_ThumbStep = e.Point(20);
                  }});
  if (live) {
    keys.push_back(m_pKit->PictureKey("#object"));
  } else {
    keys.push_back({"#object", LayoutLines(4), nullptr});
  }
  keys.push_back({"#data_bg", LayoutLines(8), [this, live](const CLayoutEntry& e) {
                    if (!live) return;
                    if (auto bg = LoadLayoutPicture(&m_owner->m_TexturePool, e, m_Load ? 4 : 0, 255, false))
                      m_pDataBg = std::move(bg);
                  }});
  // The span handed to ReadNumberEntry is as long as the chosen position array, which holds only
  // as long as kNumberLines and the header's array sizes agree.
  for (int n = 0; n < 3; ++n) {
    const int glyphs = kNumberGlyphCounts[n];
    const int places = kNumberLines[n] - glyphs;
    keys.push_back({kNumberKeys[n], NumberLines(glyphs, places), [this, live, n, glyphs, places](const CLayoutEntry& e) {
                      if (!live) return;
                      POINT* positions = n == 0 ? m_DataNoPositions : n == 1 ? m_DatePositions : m_TimePositions;
                      ReadNumberEntry(e, *m_pNumbers[n], glyphs, {positions, static_cast<std::size_t>(places)});
                    }});
  }
  // The first line is the position and the rest are glyphs, so the count is one less than the
  // lines read: 6 lines give 5 glyphs. The upper limit is kPhaseGlyphs.
  keys.push_back({"#number_phase", LayoutLines(1 + kPhaseGlyphs, 5), [this, live](const CLayoutEntry& e) {
                    if (!live) return;
                    m_PhasePosition = e.Point(0);
                    m_pNumbers[kNumberPhase]->ReadGlyphs(e, 1, std::min(kPhaseGlyphs, e.GetReadCount() - 1));
                  }});
  keys.push_back(CMenuScreenKit::PagePictureKey(m_pKit.get(), m_pPagePictures));
  CMenuScreenKit::AddButtonKeys(m_pKit.get(), kButtons, keys);
  CMenuScreenKit::AddPageTabKeys(m_pKit.get(), keys);
  return keys;
}

// The order matters: the kit and the numbers come before the layout because its entries fill them,
// and the slots come after it because it sets their count. If the layout cannot be read, the slot
// vectors stay empty and no page is opened.
void CExecuteDataScene::OnAdd() {
  if (m_owner == nullptr) return;
  CGameFrameWithScript& frame = *m_owner;
  frame.AddNotifyUpdateConfig(this);
  m_Listening = true;
  m_pKit = std::make_unique<CMenuScreenKit>(&frame);
  m_pKit->Build();
  for (auto& number : m_pNumbers) number = std::make_unique<CConfigNumber>(&frame.m_TexturePool);
  if (!CLayoutReader::Read(kLayoutFile, _LayoutKeys())) return;
  const int slots = SlotsPerPage();
  // The vectors keep this size until OnRemove. Turning a page reloads the pictures and records but
  // never adds or removes a task.
  for (int k = 0; k < slots; ++k) {
    m_SlotFrames.push_back(std::make_unique<CGameScript_ButtonSpriteTask>(&frame.m_TexturePool));
    m_SlotPlates.push_back(std::make_unique<CGameScript_ButtonSpriteTask>(&frame.m_TexturePool));
    m_Thumbnails.push_back(std::make_unique<CGameScript_DivideSpriteTask>(&frame.m_TexturePool));
  }
  for (int k = 0; k < slots; ++k) m_SlotData.push_back(std::make_unique<CGameData>());
  m_pKit->GetButton(m_Load ? CMenuScreenKit::kButtonGotoLoad : CMenuScreenKit::kButtonGotoSave)->PushDown();
  ShowPage(0);
}

// Also called by the destructor. Once the kit is gone, Update, ShowPage and _Walk return at their
// first check, and Draw does no more than clear the screen.
void CExecuteDataScene::OnRemove() {
  m_pDataBg.reset();
  m_pKit.reset();
  for (auto& number : m_pNumbers) number.reset();
  m_SlotFrames.clear();
  m_SlotPlates.clear();
  m_Thumbnails.clear();
  m_SlotData.clear();
  for (auto& picture : m_pPagePictures) picture.reset();
  if (m_Listening && m_owner != nullptr) m_owner->RemoveNotifyUpdateConfig(this);
  m_Listening = false;
}

// Shows a sub page and rereads its slots from disk, so it also serves to refresh the current page
// after a save. A page number out of range changes nothing.
void CExecuteDataScene::ShowPage(int subPage) {
  if (!m_pKit || subPage < 0 || subPage >= kSubPages) return;
  m_PointedSlot = -1;
  // The sub-page buttons act as a group in which one is down; disabled ones are left as they are.
  for (int j = 0; j < kSubPages; ++j) {
    CGameScript_ButtonSpriteTask* button = m_pKit->GetButton(kFirstSubPageButton + j);
    if (button == nullptr || button->IsDisable()) continue;
    if (j == subPage) {
      button->PushDown();
    } else {
      button->PushUp();
    }
  }
  m_SubPage = subPage;
  // Each category owns ten pictures in a row: category 0 with sub page 3 lights picture 3. The
  // others get brightness 0, which Draw skips.
  for (int i = 0; i < kPagePictures; ++i)
    if (m_pPagePictures[i]) m_pPagePictures[i]->SetBright(i == m_CategoryPage * 10 + subPage ? 255 : 0);
  // Old pictures must go first, otherwise an empty slot, which loads no thumbnail below, could
  // keep the one of the previous page.
  _ReleaseSlots();
  const auto load = [](CGameScript_ButtonSpriteTask& b, const std::string& file, const ButtonCells& cells, POINT at) {
    if (LoadButton(b, 0, file, cells)) {
      b.SetPosition(at.x, at.y);
      b.SetBright(255);
    }
  };
  for (int k = 0; k < SlotsPerPage(); ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    CGameScript_ButtonSpriteTask& frame = *m_SlotFrames[i];
    CGameScript_ButtonSpriteTask& plate = *m_SlotPlates[i];
    load(frame, m_FrameFile, m_FrameCells, GetSlotPosition(m_FrameOrigin, m_FrameStep, k));
    load(plate, m_PlateFile, m_PlateCells, GetSlotPosition(m_PlateOrigin, m_PlateStep, k));
    const int number = SlotNumber(subPage, k);
    // The result is not looked at here; m_Saved in the record decides how the slot is shown. File
    // numbers run on across pages: with 12 slots a page, position 5 of sub page 2 is 2 * 12 + 5 +
    // 1 = 30.
    GameLibrary::save_slots::ReadRecord(RecordFile(number), m_SlotData[i].get());
    if (m_SlotData[i]->m_Saved) {
      CGameScript_DivideSpriteTask& thumbnail = *m_Thumbnails[i];
      // As the slot reads: a save that could not be finished shows as saved.
      const std::string picture = GameLibrary::save_slots::SlotFileToRead(ThumbnailFile(number));
      // Declared outside the inner block so that the quiet object is gone before the branches
      // below use the result.
      bool loaded;
      {
        // A damaged thumbnail is named below as the slot's, not as a picture.
        const GameBase::CTexturePool::CQuiet quiet;
        loaded = !picture.empty() && thumbnail.Load(picture, false, 1, 1);
      }
      if (loaded) {
        const POINT at = GetSlotPosition(m_ThumbOrigin, m_ThumbStep, k);
        thumbnail.m_PosX = at.x;
        thumbnail.m_PosY = at.y;
        thumbnail.m_NumX = 0;
        thumbnail.m_NumY = 0;
        thumbnail.SetBright(255);
      } else if (std::string native; !picture.empty() && Base::File::ResolveExistingName(picture, &native)) {
        GameLibrary::ReportDamagedUserFile("thumbnail", picture, "its slot shows without a picture");
      }
    } else if (m_Load) {
      // An empty slot offers nothing to load, so it is closed. On the save screen it stays usable
      // as a place for a new save.
      frame.Disable();
      plate.Disable();
    }
  }
}

void CExecuteDataScene::_PushUpSlots() {
  // Releasing a slot must not make an empty slot of the load screen usable:
  // a disabled slot is never checked, so it is left as it is.
  for (auto* slots : {&m_SlotFrames, &m_SlotPlates})
    for (auto& slot : *slots)
      if (!slot->IsDisable()) slot->PushUp();
}

// Lets go of the pictures while the tasks stay in their vectors, ready for ShowPage to load again.
void CExecuteDataScene::_ReleaseSlots() {
  for (auto& frame : m_SlotFrames) frame->Release();
  for (auto& plate : m_SlotPlates) plate->Release();
  for (auto& thumbnail : m_Thumbnails) thumbnail->Release();
  // The records are not cleared here: the page reads every one of them again
  // (an empty or broken slot's record is cleared there).
}

// The index counts from 0 across all pages, while file numbers start at 1. The result is also true
// for a save that is still to be finished; false means the slot kept its old content.
bool CExecuteDataScene::SaveSlot(int index) {
  if (m_owner == nullptr || index < 0) return false;
  const std::string record = RecordFile(index + 1);
  const std::string thumbnail = ThumbnailFile(index + 1);
  // The record and the picture are written as one: a failed save, or a kill
  // in the middle of it, leaves the slot as it was.
  std::vector<bool> made;
  // Each writer must write to the name it is given, not to the final path listed beside it, since
  // the group decides where the parts go until they are complete.
  const Base::File::GroupWrite written = GameLibrary::save_slots::WriteSlotParts(
      GameLibrary::save_slots::SaveFolder(),
      {{record, [this](const std::string& name) { return m_owner->SaveGameData(name); }},
       {thumbnail, [this](const std::string& name) { return Base::Graphics::SaveSurfaceBitmap(&m_owner->m_SmallImage, name); },
        true}},
      &made);
  // Entry 0 belongs to the record because it is the first part in the list above; reordering the
  // parts would make this trace speak of the picture.
  if (!made[0]) DebugTrace("CExecuteDataScene: the game could not be saved [%s]", record.c_str());
  // An unfinished save reads as saved (the page shows it) and is finished
  // at the next start.
  return written != Base::File::GroupWrite::kKept;
}

// Takes the same index from 0 as SaveSlot. Without a file to read it returns false before the
// frame is touched.
bool CExecuteDataScene::LoadSlot(int index) {
  if (m_owner == nullptr || index < 0) return false;
  // A failed load keeps the running game; the frame traces it.
  const std::string record = GameLibrary::save_slots::SlotFileToRead(RecordFile(index + 1));
  return !record.empty() && m_owner->LoadGameData(record);
}

// Pending work comes first, then input, then the answers and clicks that may ask for new work. A
// save asked for at the end of one update therefore runs at the start of the next.
void CExecuteDataScene::Update() {
  if (m_owner == nullptr || !m_pKit) return;
  CGameFrameWithScript& frame = *m_owner;
  CMenuScreenKit& kit = *m_pKit;
  if (m_pDataBg) m_pDataBg->Update();
  kit.UpdateBox(kit.IsInputOpen() && !_IsBusy());
  kit.UpdateExit();
  // ShowPage has just set m_PointedSlot to -1, so the position is worked out from the index: with
  // 12 slots a page, index 30 on sub page 2 gives 30 - 24 = 6. The slot loop below then decides
  // again by the pointer.
  if (m_SavePending) {
    SaveSlot(m_ChosenSlot);
    m_SavePending = false;
    ShowPage(m_SubPage);
    m_PointedSlot = m_ChosenSlot - m_SubPage * SlotsPerPage();
    _PushUpSlots();
  }
  if (m_Loading) {
    // Step 0 runs the fade and, at its end, the load. Steps 1 and 2 do no more work, but m_Loading
    // stays set, so the screen remains covered and closed to input until it is removed.
    if (m_LoadStep == 0) {
      m_LoadFade.Next();
      if (m_LoadFade.IsEnd()) {
        // The return comes first: a load that makes the saved scenes empties
        // the queue. A screen no scene called has nothing to return to; the
        // load alone leads on from it.
        const GameBase::CSceneTaskControl& control = *frame.GetSceneTaskControl();
        const bool called = control.CanReturn();
        if (called) frame.ReturnScene(0, 0);
        const bool loaded = LoadSlot(m_ChosenSlot);
        if (!loaded) DebugTrace("CExecuteDataScene: slot %d could not be loaded; the game goes on", m_ChosenSlot + 1);
        // With a return already queued the screen is left even if the load failed. Without one,
        // the load must have succeeded and have queued a scene change.
        if (called || (loaded && control.GetQueueEnd().changes)) {
          m_LoadStep = 1;
        } else {
          // Nothing leads on: the screen says so and takes input again.
          frame.ReturnFromScreen(0, 0);
          m_Loading = false;
          _PushUpSlots();
        }
      }
    } else if (m_LoadStep == 1) {
      m_LoadStep = 2;
    }
  }
  kit.UpdatePictures();
  for (auto& picture : m_pPagePictures)
    if (picture) picture->Update();
  for (auto& thumbnail : m_Thumbnails) thumbnail->Update();
  // Noted before the cancel key is handled, since the box may be hidden afterwards. The slots are
  // released just when the key met an open question, and while busy the key is not looked at.
  const bool boxShown = kit.GetMessageBox() && kit.GetMessageBox()->IsShow();
  if (!_IsBusy() && kit.UpdateCancelKey() && boxShown) _PushUpSlots();
  // Slot frames, then plates.
  const bool open = kit.IsInputOpen() && !_IsBusy() && !kit.IsBoxHolding();
  const bool clicked = open && kit.IsDecideTrigger();
  int x = 0, y = 0;
  kit.GetPointer(&x, &y);
  bool pointed = false;
  for (std::size_t k = 0; k < m_SlotFrames.size(); ++k) {
    CGameScript_ButtonSpriteTask& f = *m_SlotFrames[k];
    if (open) {
      f.UpdateInput(clicked, x, y);
    } else {
      f.UpdateInput(false, CMenuScreenKit::kBlocked, CMenuScreenKit::kBlocked);
    }
    // Pointing holds while a question is up, so the slot it asks about keeps
    // its number, date and time.
    if (f.GetButton() != nullptr && !f.IsDisable() && Base::IsPointInRect(f.GetHitRect(), POINT{x, y})) {
      m_PointedSlot = static_cast<int>(k);
      pointed = true;
    }
    f.Update();
    if (!frame.IsTransition()) {
      if (f.IsMouseEnter()) frame.PlaySystemSound1();
      if (f.IsCheckOnNow()) frame.PlaySystemSound2();
    }
  }
  // While busy the last pointed slot is kept even if the pointer has moved away.
  if (!pointed && !_IsBusy()) m_PointedSlot = -1;
  // Plates get the same input as the frames so that both change their look together, but sounds
  // and slot clicks come from the frames alone.
  for (auto& p : m_SlotPlates) {
    if (open) {
      p->UpdateInput(clicked, x, y);
    } else {
      p->UpdateInput(false, CMenuScreenKit::kBlocked, CMenuScreenKit::kBlocked);
    }
    p->Update();
  }
  // While a save, load or exit runs the buttons still animate, without input.
  kit.UpdateButtons(!_IsBusy());
  kit.UpdateHintsLeave();
  // The overwrite question is this screen's own; the kit answers the others.
  CGameScript_MessageBoxTask* box = kit.GetMessageBox();
  // Button 0 is the yes. It has to be taken here, before UpdateBoxAnswers, and just marks the
  // save; hiding the box ends the question.
  if (box != nullptr && box->GetCurrentKind() == CGameScript_MessageBoxTask::kKindMoreSave && box->IsButtonPush(0)) {
    frame.PlaySystemSound2();
    m_SavePending = true;
    box->Hide();
  } else {
    // Read before the kit handles the answers, as the box may be closed by then. A no lets go of
    // the slot that was clicked.
    const bool no = box != nullptr && box->IsButtonPush(1);
    kit.UpdateBoxAnswers();
    if (no) _PushUpSlots();
  }
  for (int j = 0; j < kSubPages; ++j) {
    CGameScript_ButtonSpriteTask* button = kit.GetButton(kFirstSubPageButton + j);
    if (button != nullptr && button->IsCheckOnNow()) ShowPage(j);
  }
  // k is the position on the page; _RunSlotClick adds the page's offset.
  for (std::size_t k = 0; k < m_SlotFrames.size(); ++k)
    if (m_SlotFrames[k]->IsCheckOnNow()) _RunSlotClick(static_cast<int>(k));
  _RunNavigation();
}

// Starts a load or asks for a save. The chosen index is stored first because the work happens in a
// later update, which reads it from m_ChosenSlot.
void CExecuteDataScene::_RunSlotClick(int k) {
  CGameFrameWithScript& frame = *m_owner;
  const int index = m_SubPage * SlotsPerPage() + k;
  m_ChosenSlot = index;
  // No check for a used slot is needed, as ShowPage disabled the empty ones. The game's data is
  // left alone until the fade has ended.
  if (m_Load) {
    m_LoadFade.Set(0, 255, kLoadFadeSteps);
    m_Loading = true;
    m_LoadStep = 0;
    frame.StopTalkSound();
    return;
  }
  CGameScript_MessageBoxTask* box = m_pKit->GetMessageBox();
  // The question is asked for a used slot with confirmation switched on; otherwise the save is
  // marked at once.
  if (m_SlotData[static_cast<std::size_t>(k)]->m_Saved && box != nullptr &&
      frame.m_ConfigData.m_Config[GameLibrary::kConfigConfirm] != 0) {
    box->Open(CGameScript_MessageBoxTask::kKindMoreSave);
    box->Show();
    // With the box up, the answer arrives through Update and nothing is pending yet. The plain
    // question answers at once: a no ends here, a yes falls through to the save.
    if (box->IsShow()) return;
    // Its pictures did not load (named already): the system's box asks.
    if (!CGameScript_MessageBoxTask::AskPlainly(CGameScript_MessageBoxTask::kKindMoreSave)) return;
  }
  m_SavePending = true;
}

void CExecuteDataScene::_RunNavigation() { m_pKit->RunNavigation(kButtonReturn); }

// Works from its arguments alone, without pictures. Positions count from the units upward within
// each part, so a slot number always fills three places: slot 7 gives 0 at position 2, 0 at 1 and
// 7 at 0.
std::vector<CExecuteDataScene::Glyph> CExecuteDataScene::InfoGlyphs(int n, const CGameData& data) {
  std::vector<Glyph> glyphs;
  // A record with too few values yields 0 instead of a read past the end.
  const auto value = [&data](int i) {
    return i < static_cast<int>(data.m_SystemValue.size()) ? data.m_SystemValue[static_cast<std::size_t>(i)] : 0;
  };
  glyphs.push_back({kNumberData, n / 100 % 10, 2});
  glyphs.push_back({kNumberData, n / 10 % 10, 1});
  glyphs.push_back({kNumberData, n % 10, 0});
  const int y = value(GameLibrary::kSystemStamp), mo = value(GameLibrary::kSystemStamp + 1),
            d = value(GameLibrary::kSystemStamp + 2), h = value(GameLibrary::kSystemStamp + 3),
            mi = value(GameLibrary::kSystemStamp + 4), s = value(GameLibrary::kSystemStamp + 5);
  // Leading zeros of the date are left out and their places stay blank. Month 5 gives glyph 5 at
  // position 5, nothing at 6 and mark 11 at 7; day 12 gives 1 at 9, 2 at 8 and mark 12 at 10.
  if (y >= 1000) glyphs.push_back({kNumberDate, y / 1000 % 10, 3});
  if (y >= 100) glyphs.push_back({kNumberDate, y / 100 % 10, 2});
  if (y >= 10) glyphs.push_back({kNumberDate, y / 10 % 10, 1});
  glyphs.push_back({kNumberDate, y % 10, 0});
  glyphs.push_back({kNumberDate, 10, 4});
  if (mo >= 10) glyphs.push_back({kNumberDate, mo / 10 % 10, 6});
  glyphs.push_back({kNumberDate, mo % 10, 5});
  glyphs.push_back({kNumberDate, 11, 7});
  if (d >= 10) glyphs.push_back({kNumberDate, d / 10 % 10, 9});
  glyphs.push_back({kNumberDate, d % 10, 8});
  glyphs.push_back({kNumberDate, 12, 10});
  const int parts[] = {h, mi, s};
  // Each part owns three places: units, tens, mark. For 5 minutes, p is 1, so glyph 5 goes to
  // position 3, position 4 stays blank and mark 11 goes to 5.
  for (int p = 0; p < 3; ++p) {
    if (parts[p] >= 10) glyphs.push_back({kNumberTime, parts[p] / 10 % 10, p * 3 + 1});
    glyphs.push_back({kNumberTime, parts[p] % 10, p * 3});
    glyphs.push_back({kNumberTime, 10 + p, p * 3 + 2});
  }
  // A phase outside the glyphs has no picture.
  const int phase = value(kPhaseValue);
  if (phase >= 0 && phase < kPhaseGlyphs) glyphs.push_back({kNumberPhase, phase, 0});
  return glyphs;
}

void CExecuteDataScene::_DrawInfo() {
  const CGameData* data = GetSlotData(m_PointedSlot);
  if (data == nullptr || !data->m_Saved) return;
  for (const Glyph& g : InfoGlyphs(SlotNumber(m_SubPage, m_PointedSlot), *data)) {
    // The positions are used unchecked: InfoGlyphs goes no higher than 2, 10 and 8, the last
    // entries of the three arrays.
    const POINT at = g.number == kNumberData   ? m_DataNoPositions[g.position]
                     : g.number == kNumberDate ? m_DatePositions[g.position]
                     : g.number == kNumberTime ? m_TimePositions[g.position]
                                               : m_PhasePosition;
    m_pNumbers[g.number]->DrawGlyph(g.glyph, 255, at.x, at.y);
  }
}

// Draws from back to front: thumbnails lie over the plates and under the frames, and the question
// box covers the slots and hints. The load fade comes last so that it darkens everything.
void CExecuteDataScene::Draw() {
  if (m_owner == nullptr) return;
  if (m_owner->m_pDrawFrame) m_owner->m_pDrawFrame->Clear(0xFF000000);
  if (!m_pKit) return;
  if (m_pDataBg) m_pDataBg->Draw();
  m_pKit->DrawPictures();
  for (auto& picture : m_pPagePictures)
    if (picture && picture->m_Bright > 0) picture->Draw();
  m_pKit->DrawButtons();
  for (auto& plate : m_SlotPlates) plate->Draw();
  for (auto& thumbnail : m_Thumbnails) thumbnail->Draw();
  for (auto& frame : m_SlotFrames) frame->Draw();
  _DrawInfo();
  m_pKit->DrawHints();
  m_pKit->DrawBox();
  m_pKit->DrawExitFade();
  if (m_Loading && m_owner->m_pDrawFrame != nullptr) {
    if (Base::Graphics::CD3DDevice* device = m_owner->m_pDrawFrame->GetDevice()) {
      // The fade value becomes the alpha of black: 128 gives 0x80000000, about half dark, and 255
      // covers the screen. A failed load that stays on this screen clears m_Loading, and the cover
      // is gone at once.
      const D3DCOLOR color = static_cast<D3DCOLOR>(m_LoadFade.GetValue() & 0xFF) << 24;
      Base::Graphics::DrawFillRect(device, color, 0.0f, 0.0f, static_cast<float>(m_owner->m_ConfigData.m_ScreenWidth),
                                   static_cast<float>(m_owner->m_ConfigData.m_ScreenHeight));
    }
  }
}

// Passes restore, suspend or resume on to the tasks. Pictures that were never loaded are null and
// skipped, and after OnRemove there is nothing to walk.
void CExecuteDataScene::_Walk(TaskWalk walk) {
  if (!m_pKit) return;
  m_pKit->Walk(walk);
  if (m_pDataBg) WalkTask(*m_pDataBg, walk);
  for (auto& picture : m_pPagePictures)
    if (picture) WalkTask(*picture, walk);
  for (auto& t : m_SlotFrames) WalkTask(*t, walk);
  for (auto& t : m_SlotPlates) WalkTask(*t, walk);
  for (auto& t : m_Thumbnails) WalkTask(*t, walk);
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
