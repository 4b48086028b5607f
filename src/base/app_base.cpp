#include "base/app_base.h"

#include "base/app_manager.h"
#include "base/debug_trace.h"
#include "base/interval_timer.h"
#include "base/thread_manager.h"
#include "platform/win32/messages.h"
#include "platform/win32/session.h"
#include "platform/win32/sync.h"

namespace VeskGameSDK4th::Base {
namespace {

// One close question at a time in the whole process: a second WM_CLOSE that
// arrives while the question box pumps messages is swallowed.
std::atomic<bool> g_CloseQuestionOpen{false};

}  // namespace

CAppBase::CAppBase() : m_pIntervalTimer(new CIntervalTimer()) { m_CreateWndEvent.Reset(); }

CAppBase::~CAppBase() {
  CThread::RequestStop();
  // Joined before the window object goes, so the thread never sees it half
  // destroyed.
  CThread::Stop();
  _DestroyWindow();
  delete m_pIntervalTimer;
  m_pIntervalTimer = nullptr;
}

CIntervalTimer* CAppBase::GetIntervalTimer() { return m_pIntervalTimer; }

void CAppBase::Execute() {
  while (Update()) Sleep(16);
}

bool CAppBase::Run() {
  if (!Start(0)) return false;
  if (m_CreateWndEvent.Wait(10000) == WAIT_TIMEOUT)
    DebugTrace("CAppBase::Run() m_CreateWndEventがタイムアウトした");
  return m_pWindow != nullptr;
}

void CAppBase::Close() { PostMessageA(GetHWnd(), WM_CLOSE, 0, 0); }

void CAppBase::ForceClose() {
  m_ForceClose = true;
  PostMessageA(GetHWnd(), WM_CLOSE, 0, 0);
}

bool CAppBase::Update() {
  PumpMessages();
  // A termination signal or a lost display stops the thread as a confirmed
  // close would; nobody is left to answer a question.
  if (platform::TerminationRequested() || platform::DisplayLost()) RequestStop();
  return IsRunning();
}

void CAppBase::RequestStop() { CThread::RequestStop(); }

void CAppBase::PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

LRESULT CAppBase::OnWinMsg(HWND, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_DESTROY:
      if (m_QuitOnDestroy) PostQuitMessage(0);
      return 0;
    case WM_CLOSE: {
      if (m_ForceClose) {
        RequestStop();
        return 1;
      }
      bool close = false;
      {
        std::lock_guard<std::recursive_mutex> lock(m_CloseLock);
        bool expected = false;
        if (g_CloseQuestionOpen.compare_exchange_strong(expected, true)) {
          close = QueryClose();
          g_CloseQuestionOpen = false;
        }
      }
      if (close) RequestStop();
      return 1;
    }
    default:
      return 0;
  }
}

void CAppBase::_Leave(bool stop_all) {
  if (m_pIntervalTimer) m_pIntervalTimer->RequestStop();
  if (stop_all && m_QuitOnDestroy) CThreadManager::GetInstance()->StopAll();
  RequestStop();
  CAppManager::RemoveWinMsgHook(this);
  CAppManager::GetInstance()->UnregisterApp(this);
}

void CAppBase::ThreadProc() {
  if (m_pIntervalTimer && !m_pIntervalTimer->IsRunning()) m_pIntervalTimer->Start(0);
  _CreateWindow();
  m_ForceClose = false;
  CAppManager::GetInstance()->RegisterApp(this);
  CAppManager::AddWinMsgHook(this);

  CWindowInfo info;
  OnPreCreateWindow();
  OnCreateWindowInfo(info);
  if (!m_pWindow->Create(info)) {
    // Unhooked, unregistered and every other thread stopped, so that the
    // first thread's wait for all threads ends.
    CAppManager::RemoveWinMsgHook(this);
    _DestroyWindow();
    DebugTrace("CAppBase::ThreadProc() ウィンドウ作成に失敗しました");
    m_CreateWndEvent.Set();
    _Leave(true);
    return;
  }
  BringWindowToTop(m_pWindow->GetHWnd());
  m_CreateWndEvent.Set();
  Execute();
  OnPostExecute();
  m_pWindow->Destroy();
  PumpMessages();
  _Leave(true);
}

void CAppBase::_CreateWindow() {
  _DestroyWindow();
  m_pWindow = new CWindow();
}

void CAppBase::_DestroyWindow() {
  IWindow* window = m_pWindow;
  m_pWindow = nullptr;
  delete window;
}

CGameAppBase::~CGameAppBase() {
  CThread::RequestStop();
  CThread::Stop();
}

void CGameAppBase::_CreateWindow() {
  _DestroyWindow();
  auto* window = new CGameWindowEx();
  window->SetOwner(this);
  m_pWindow = window;
}

}  // namespace VeskGameSDK4th::Base
