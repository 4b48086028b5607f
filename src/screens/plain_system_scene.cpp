/*
 * Shows the shared system pictures and a menu bar, and handles nothing but the bar, its question
 * and a right click back. _Load builds everything and BeforeChangeWindow takes it down, so a size
 * change is a teardown followed by the same load. The question window doubles as the sign that the
 * screen is loaded: Update does nothing while it is null.
 */
#include "screens/plain_system_scene.h"

#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/change_window_manager.h"
#include "screens/screen_common.h"

CPlainSystemScene::~CPlainSystemScene() {
  // The bar holds a plain pointer to the window, so it is cleared before the window is destroyed.
  m_MenuBar.SetConfirmationWindow(nullptr);
  m_pConfirmationWindow.reset();
  if (m_bRegistered) CChangeWindowManager::GetInstance()->Remove(this);
}

void CPlainSystemScene::OnAdd() {
  CChangeWindowManager::GetInstance()->Add(this);
  m_bRegistered = true;
  _Load();
}

void CPlainSystemScene::_Load() {
  if (m_owner == nullptr) return;
  m_pConfirmationWindow = std::make_unique<CConfirmationWindow>(m_owner);
  m_MenuBar.SetOwner(m_owner);
  m_MenuBar.OnAdd();
  m_MenuBar.SetConfirmationWindow(m_pConfirmationWindow.get());
  // An item outside the bar's range is allowed and leaves no button checked.
  if (m_Item >= 0 && m_Item < CMenuBar::kItems) m_MenuBar.GetButton(m_Item).SetCheck();
  m_Parts.Load(m_owner);
}

void CPlainSystemScene::BeforeChangeWindow() {
  m_MenuBar.SetConfirmationWindow(nullptr);
  m_pConfirmationWindow.reset();
  m_MenuBar.ReleaseImages();
  m_Parts.Release();
}

void CPlainSystemScene::Restore() {
  m_MenuBar.GetButtonManager().Restore();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Restore();
}

void CPlainSystemScene::Update() {
  if (m_owner == nullptr || !m_pConfirmationWindow) return;
  CApp& app = *m_owner;
  const bool idle = !app.IsSceneChanging();
  CConfirmationWindow& question = *m_pConfirmationWindow;
  if (idle) {
    POINT pointer{};
    app.m_Mouse.GetPos(&pointer);
    question.SetInput(app.m_VirtualKey.IsTrigger(0), pointer.x, pointer.y);
  } else {
    // During a scene change the question still updates, but with no click and a pointer far off
    // the screen.
    question.SetInput(false, -9999, -9999);
  }
  question.Update();
  m_Parts.GetEmblemSpin().Update(m_MenuBar.m_Selected);
  if (!idle) return;

  // Read before the bar updates and tested again afterwards, because the bar may open the question
  // in between; a right click in that same frame must then not leave the screen.
  const bool questionClosed = question.GetState() == CConfirmationWindow::kClosed;
  m_MenuBar.Update();
  // A right click with nothing else going on goes back, like the bar's back item.
  if (m_bLeaving || m_MenuBar.m_Leaving || !questionClosed) return;
  if (question.GetState() != CConfirmationWindow::kClosed || !app.m_VirtualKey.IsTrigger(1)) return;
  app.PlaySystemSound2();
  app.RequestReturnScene();
  screen::ConvertTitleReturn(&app);
  m_bLeaving = true;
}

void CPlainSystemScene::Draw() {
  if (m_owner == nullptr) return;
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = m_owner->m_DrawFrame.GetDevice();
  if (device == nullptr) return;
  m_owner->m_DrawFrame.Clear(0xFF000000);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  const float s = screen::DesignScale(m_owner);
  m_Parts.DrawBackground(s);
  m_Parts.DrawFilter(s);
  m_Parts.DrawEmblem(m_Item, s);
  m_MenuBar.Draw(screen::ScaleMatrix(s));
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  m_Parts.DrawFrame(s);
  m_Parts.DrawBand(s);
  // Drawn last so that the question covers the frame and band.
  if (m_pConfirmationWindow) m_pConfirmationWindow->Draw();
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}
