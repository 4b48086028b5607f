/*
 * Lets the player pick a window size, asks whether to keep it, and then leaves for the logo. The
 * state runs from choosing through asking, kept and leaving to done, and a No leads back to
 * choosing. Update moves it on, and Draw shows either the button layout or the question's pictures
 * by the same state. A change of window releases the pictures, buttons and question in
 * BeforeChangeWindow and builds them again in AfterChangeWindow, while the state and the selected
 * size live on in between.
 */
#include "screens/start_up/start_up_scene.h"

#include <algorithm>

#include "base/matrix.h"
#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/screen_files.h"
#include "screens/system/change_window_manager.h"
#include "screens/system/screen_common.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::Base::GameKey;
using VeskGameSDK4th::GameBase::kPointerFarAway;
using VeskGameSDK4th::GameBase::CButton;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace {

// Button index -> mode code, 4:3 flag, size class.
constexpr CStartUpScene::SizeMode kSizeModes[CStartUpScene::kSizeCount] = {
    {0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {10, 1, 0}, {11, 1, 1}, {12, 1, 2},
};
// Declining the kept size goes back to the start-up window's own mode.
constexpr int kStartUpSize = 5;
// The size the button positions are laid out for; the preview is centred on this width.
constexpr int kLayoutWidth = 800;
constexpr int kLayoutHeight = 600;

constexpr const char* kBackgroundFile = "obj\\a000_000.bmp";
constexpr const char* kHeadingFile = "obj\\a001_000.bmp";
constexpr const char* kSizeSheetFile = "obj\\a001_001.bmp";
constexpr const char* kOkSheetFile = "obj\\a001_002.bmp";
constexpr const char* kBoxSheetFile = "obj\\a001_003.bmp";
constexpr const char* kConfirmFiles[2] = {"obj\\a002_000.bmp", "obj\\a002_001.bmp"};


}  // namespace

// Size 4 gives mode code 11, flag 1 and class 1. The clamp turns an index outside the table into
// its nearest end, so -1 reads entry 0.
CStartUpScene::SizeMode CStartUpScene::ModeOfSize(int size) {
  return kSizeModes[std::clamp(size, 0, kSizeCount - 1)];
}

// At 130 the sum is -76.5, cut to -76, whose low byte is 180; at 160 it is -153, giving 103, and
// at 200 it is -255, giving 1. So the picture fades out as v runs up to 200. At exactly 100 the
// result is 0.
int CStartUpScene::PulseAlpha(int v) {
  // Below 0 for every running value; the byte that is left makes the fade.
  const int alpha = static_cast<int>(255.0f - 255.0f * static_cast<float>(v) / 100.0f);
  return static_cast<int>(static_cast<unsigned>(alpha) & 0xFFu);
}

CStartUpScene::~CStartUpScene() {
  m_pConfirmationWindow.reset();
  // The manager holds a plain pointer to this scene, so it has to be taken back before the scene
  // is gone.
  if (m_bRegistered) CChangeWindowManager::GetInstance()->Remove(this);
}

void CStartUpScene::OnAdd() {
  CChangeWindowManager::GetInstance()->Add(this);
  m_bRegistered = true;
  _Setup();
  // State and selection are reset here and not in _Setup, which also runs after a window change
  // and must leave them alone. With -1 selected, _RefreshChecks disables OK.
  m_State = kChoosing;
  m_SelectedSize = -1;
  _RefreshChecks();
}

void CStartUpScene::_Setup() {
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  m_pConfirmationWindow = std::make_unique<CConfirmationWindow>(&app);
  std::vector<std::string> missing;
  auto load = [&missing](CTextureMulti& texture, const char* file) {
    // Failed names are collected so that one report covers them all.
    if (!texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) missing.emplace_back(file);
  };
  load(m_Background, kBackgroundFile);
  load(m_Heading, kHeadingFile);
  load(m_SizeSheet, kSizeSheetFile);
  load(m_OkSheet, kOkSheetFile);
  load(m_BoxSheet, kBoxSheetFile);
  // Without them the screen is black and its buttons cannot be found.
  screen::ReportUndrawableScreen("the start-up screen", missing);

  for (int i = 0; i < kSizeCount; ++i) {
    CButton& b = m_SizeButtons[i];
    // The sheet has one column per size and five rows of looks, so button i takes cells (i, 0) to
    // (i, 4).
    b.Create(&m_SizeSheet, kSizeCount, 5, i, 0, i, 1, i, 2, i, 3, i, 4);
    // Three buttons to a row: index 4 lands in column 1 of the second row, which holds the sizes
    // with the 4:3 flag.
    b.SetPosition(kSizeX + kSizePitchX * (i % 3), kSizeY + kSizePitchY * (i / 3));
    b.SetAutoRelease(false);
    b.SetEnableUnchecked(true);
    b.SetEnableChecked(false);
  }
  m_OkButton.Create(&m_OkSheet, 1, 5, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4);
  m_OkButton.SetPosition(kOkX, kOkY);
  m_OkButton.SetAutoRelease(true);
  m_OkButton.SetEnableUnchecked(true);
  m_OkButton.SetEnableChecked(false);
  // The box is a toggle.
  m_BoxButton.Create(&m_BoxSheet, 1, 5, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4);
  m_BoxButton.SetPosition(kBoxX, kBoxY);
  m_BoxButton.SetAutoRelease(false);
  m_BoxButton.SetEnableUnchecked(true);
  m_BoxButton.SetEnableChecked(true);

  for (CButton& b : m_SizeButtons) m_SizeList.Add(&b, nullptr);
  m_OkList.Add(&m_OkButton, nullptr);
  m_BoxList.Add(&m_BoxButton, nullptr);

  // The question's pictures are loaded once the first frame is out (they
  // are more than half of the screen's pixels to read), see Update.
  m_bQuestionPictures = false;
  m_bDrawn = false;
  // Relies on the six too-large slots standing next to each other, in button order.
  for (int i = 0; i < kSizeCount; ++i)
    if (app.m_ConfigData.m_GlobalValue[kGlobalTooLarge + i] != 0) m_SizeButtons[i].SetDisable();

  m_SizeList.SetOwner(&app);
  m_OkList.SetOwner(&app);
  m_BoxList.SetOwner(&app);
  // The stored value is the reverse of the box: 1 leaves it empty, anything else ticks it.
  if (app.m_ConfigData.m_Config[kConfigStartWithLogo] != 1) {
    m_BoxButton.SetCheck();
  } else {
    m_BoxButton.ResetCheck();
  }
  m_SizeList.m_Mode = CButtonManager::kModeActive;
  m_OkList.m_Mode = CButtonManager::kModeActive;
  m_BoxList.m_Mode = CButtonManager::kModeActive;

  m_Preview.Create(kLayoutWidth, kLayoutHeight);
  // Start and end are equal, so the pulse is at rest and Draw leaves it out until a size is
  // picked.
  m_Pulse.Set(100, 100, 0);
}

void CStartUpScene::_LoadQuestionPictures() {
  if (m_bQuestionPictures) return;
  // Set before loading, so a picture that fails is not tried again on every update.
  m_bQuestionPictures = true;
  for (int i = 0; i < 2; ++i)
    m_ConfirmPictures[i].CreateFromFile(kConfirmFiles[i], D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  m_LowerBand.CreateFromFile(screen::kBandFile, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

// The lists hold pointers to the buttons and the buttons use the sheets, so lists are emptied
// first, then buttons released, then textures. With the question gone, Update returns at once
// until _Setup has made a new one.
void CStartUpScene::_ReleaseAll() {
  m_pConfirmationWindow.reset();
  for (CButtonManager* list : {&m_SizeList, &m_OkList, &m_BoxList}) {
    list->m_Mode = CButtonManager::kModeInactive;
    list->Clear();
  }
  for (CButton& b : m_SizeButtons) b.Release();
  m_OkButton.Release();
  m_BoxButton.Release();
  for (CTextureMulti* t : {&m_Background, &m_Heading, &m_SizeSheet, &m_OkSheet, &m_BoxSheet, &m_ConfirmPictures[0],
                           &m_ConfirmPictures[1], &m_LowerBand})
    t->Release();
  m_Preview.Release();
}

void CStartUpScene::BeforeChangeWindow() { _ReleaseAll(); }

void CStartUpScene::AfterChangeWindow() {
  _Setup();
  // The rebuilt buttons know nothing of the earlier choice; this marks it again from
  // m_SelectedSize.
  _RefreshChecks();
}

void CStartUpScene::Restore() {
  if (m_pConfirmationWindow) m_pConfirmationWindow->Restore();
}

void CStartUpScene::Suspend() {
  if (m_pConfirmationWindow) m_pConfirmationWindow->Suspend();
}

void CStartUpScene::Resume() {
  if (m_pConfirmationWindow) m_pConfirmationWindow->Resume();
}

void CStartUpScene::_RefreshChecks() {
  for (int i = 0; i < kSizeCount; ++i) {
    CButton& b = m_SizeButtons[i];
    // ResetCheck is also what brings the OK button back after SetDisable, so a size ruled out in
    // _Setup must not reach it.
    if (b.IsDisable()) continue;
    if (i == m_SelectedSize) {
      b.SetCheck();
    } else {
      b.ResetCheck();
    }
  }
  if (m_SelectedSize < 0) {
    m_OkButton.SetDisable();
  } else {
    m_OkButton.ResetCheck();
  }
}

void CStartUpScene::_WriteMode(int size) {
  CApp& app = *m_owner;
  const SizeMode mode = ModeOfSize(size);
  app.m_ConfigData.m_Config[kConfigChosenScreenMode] = mode.modeCode;
  app.m_ConfigData.m_Config[kConfigAspect43] = mode.aspect43;
  app.m_ConfigData.m_Config[kConfigSizeClass] = mode.sizeClass;
  app.m_RequestedScreenMode = mode.modeCode;
  app.m_ConfigData.m_Config[kConfigDisplayMode] = 0;  // windowed
}

void CStartUpScene::Update() {
  if (m_owner == nullptr || !m_pConfirmationWindow) return;
  // The frame after the first: the screen shows, and the question, which
  // cannot be reached sooner, finds its pictures ready.
  if (m_bDrawn) _LoadQuestionPictures();
  CApp& app = *m_owner;
  if (app.IsSceneChanging()) return;
  const bool decide = app.m_VirtualKey.IsTrigger(kKeyDecide);
  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);

  CConfirmationWindow& question = *m_pConfirmationWindow;
  question.SetInput(decide, pointer.x, pointer.y);
  // The question is updated before its answer is read, so a Yes or No counts in the same update.
  question.Update();
  if (question.GetState() == CConfirmationWindow::kOpen) {
    if (question.GetAnswer() == CConfirmationWindow::kYes) {
      question.Close();
      m_State = kKept;
      // Returning here keeps the press that answered from reaching the buttons as well; the new
      // state is acted on in the next update.
      return;
    }
    if (question.GetAnswer() == CConfirmationWindow::kNo) {
      question.Close();
      // Writes mode code 12, flag 1 and class 2 back. m_SelectedSize is kept, so the declined size
      // stays marked and OK stays usable.
      _WriteMode(kStartUpSize);
      m_State = kChoosing;
      return;
    }
  }

  // The buttons lie where the 800 x 600 layout put them: only the choosing
  // screen shows them, so only it lets them take the pointer.
  const bool choosing = m_State == kChoosing;
  for (CButtonManager* list : {&m_SizeList, &m_OkList, &m_BoxList}) {
    list->SetInput(choosing && decide, choosing ? pointer.x : kPointerFarAway, choosing ? pointer.y : kPointerFarAway);
    list->Update();
  }

  switch (m_State) {
    case kChoosing:
      _UpdateChoosing();
      _UpdatePreview(pointer);
      break;
    case kAsking:
      // Reached on every update until an answer comes, so Open has to bear being called while the
      // question is already open.
      question.Open(CConfirmationWindow::kKeepScreenSize);
      break;
    case kKept:
      m_LeaveWait.Set(0, kLeaveFrames, kLeaveFrames);
      m_State = kLeaving;
      break;
    case kLeaving:
      m_LeaveWait.Next();
      if (m_LeaveWait.IsEnd()) {
        app.m_ConfigData.m_GlobalValue[kGlobalStartUpDone] = 1;
        app.RequestJumpScene(SceneKind::kLogo, 0, 0);
        // kDone falls to the default case, so the jump is requested only once.
        m_State = kDone;
      }
      break;
    default:
      break;
  }
}

void CStartUpScene::_UpdateChoosing() {
  CApp& app = *m_owner;
  for (int i = 0; i < kSizeCount; ++i) {
    if (!screen::PlayButtonSounds(&app, m_SizeButtons[i])) continue;
    // Runs from 100 to 200 over 30 steps, which Draw reads as percent: the OK look grows from its
    // own size to double. Picking another size starts it over.
    m_Pulse.Set(100, 200, 30);
    m_SelectedSize = i;
    app.m_ConfigData.m_GlobalValue[kGlobalStartUpSize] = i;
    _RefreshChecks();
  }
  m_Pulse.Next();
  if (m_Pulse.IsEnd()) m_Pulse.Set(100, 100, 0);

  // PlayButtonSounds comes first in the test so that it runs even while no size is selected.
  if (screen::PlayButtonSounds(&app, m_OkButton) && m_SelectedSize >= 0) {
    _WriteMode(m_SelectedSize);
    m_State = kAsking;
  }

  if (m_BoxButton.IsMouseEnter()) app.PlaySystemSound3();
  if (m_BoxButton.IsCheckOnNow()) {
    app.PlaySystemSound1();
    // Ticking stores 0 and unticking 1, matching how _Setup reads the slot.
    app.m_ConfigData.m_Config[kConfigStartWithLogo] = 0;
  } else if (m_BoxButton.IsCheckOffNow()) {
    app.PlaySystemSound2();
    app.m_ConfigData.m_Config[kConfigStartWithLogo] = 1;
  }
}

void CStartUpScene::_UpdatePreview(POINT pointer) {
  bool over = false;
  for (int i = 0; i < kSizeCount; ++i) {
    const CButton& b = m_SizeButtons[i];
    if (b.IsDisable() || !b.IsHit(pointer.x, pointer.y)) continue;
    // Aimed again on every update while the pointer is over a size. Once it leaves, the last aim
    // stays, so the preview fades out still showing that size.
    m_Preview.SetTarget(i, 0.0f);
    over = true;
  }
  m_PreviewAlpha = std::clamp(m_PreviewAlpha + (over ? kPreviewStep : -kPreviewStep), 0, 255);
}

void CStartUpScene::Draw() {
  if (m_owner == nullptr) return;
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = m_owner->m_DrawFrame.GetDevice();
  if (device == nullptr) return;
  m_owner->m_DrawFrame.Clear(0xFF000000);
  // Linear filtering serves the scaled pictures; point filtering is set again at the end, and the
  // early returns all come before this change.
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  m_bDrawn = true;
  // A window change during the question clears the loaded mark, and this very frame needs the
  // pictures, so it cannot wait for Update.
  if (m_State != kChoosing) _LoadQuestionPictures();
  if (m_State == kChoosing) {
    m_Background.Draw(0.0f, 0.0f, 0xFFFFFFFFu);
    m_Heading.Draw(static_cast<float>(kHeadingX), static_cast<float>(kHeadingY), 0xFFFFFFFFu);
    m_SizeList.Draw();
    m_OkList.Draw();
    m_BoxList.Draw();
    if (!m_Pulse.IsStart() && !m_Pulse.IsEnd()) {
      // The OK button's first look grows and fades out from where it lies.
      const SIZE sheet = m_OkSheet.GetSize();
      const int cellWidth = sheet.cx, cellHeight = sheet.cy / 5;
      const float k = static_cast<float>(m_Pulse.GetValue()) / 100.0f;
      D3DMATRIX grow, move, used;
      VeskGameSDK4th::Base::MatrixScalingCentered(&grow, k, k, 1.0f, cellWidth, cellHeight);
      VeskGameSDK4th::Base::MatrixTranslation(&move, static_cast<float>(kOkX), static_cast<float>(kOkY), 0.0f);
      // Growing about the cell's centre comes before the move; the other way round, the button's
      // position would be scaled too. At pulse value 150 the cell is drawn 1.5 times as large with
      // alpha 129.
      VeskGameSDK4th::Base::MatrixMultiply(&used, &grow, &move);
      const D3DCOLOR color = (static_cast<D3DCOLOR>(PulseAlpha(m_Pulse.GetValue())) << 24) | 0xFFFFFFu;
      m_OkSheet.DrawTransformAt(used, 0.0f, 0.0f, 0.0f, 0.0f, static_cast<float>(cellWidth),
                                static_cast<float>(cellHeight), color);
    }
    // Create sets the preview's own alpha to 0, so the level kept by the scene is handed over
    // before each drawing.
    m_Preview.m_Alpha = m_PreviewAlpha;
    m_Preview.Draw();
  } else {
    const float s = screen::DesignScale(m_owner);
    const D3DMATRIX scale = screen::ScaleMatrix(s);
    m_ConfirmPictures[0].DrawTransform(scale, 0.0f, 0.0f, 0xFFFFFFFFu);
    m_ConfirmPictures[1].DrawTransform(scale, 0.0f, 0.0f, 0xFFFFFFFFu);
    // With the 4:3 flag the view reaches below the design height, and the band covers that part.
    if (m_owner->m_ConfigData.m_Config[kConfigAspect43] == 1)
      m_LowerBand.DrawTransform(scale, 0.0f, static_cast<float>(screen::kDesignHeight), 0xFFFFFFFFu);
  }
  // Drawn last so that the question lies over either layout.
  if (m_pConfirmationWindow) m_pConfirmationWindow->Draw();
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

std::vector<std::string> CStartUpScene::FixedFiles() {
  return {kBackgroundFile, kHeadingFile,     kSizeSheetFile,   kOkSheetFile,
          kBoxSheetFile,   kConfirmFiles[0], kConfirmFiles[1], screen::kBandFile};
}
