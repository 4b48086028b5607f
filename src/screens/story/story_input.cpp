/*
 * Connects the talk engine's message window with the application's confirmation question, its
 * settings and its scene calls. The functions keep no state of their own: they act on the talk
 * manager, question and application passed in, so several scenes can share them. FeedQuestion and
 * OfferBackToChoice compare current states on each call, while the others carry out a single
 * action.
 */
#include "screens/story/story_input.h"

#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/system/confirmation_window.h"
#include "talk/config_slots.h"
#include "talk/game_data.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"

using VeskGameSDK4th::GameBase::kPointerFarAway;
using VeskGameSDK4th::GameLibrary::CTalkManager;
using VeskGameSDK4th::GameLibrary::CTalkMessageManager;

namespace story_input {

namespace {


}  // namespace

void StopVoices(CTalkManager* talk) {
  if (talk == nullptr) return;
  talk->StopMsgVoice();
  talk->StopMultiVoice();
}

void ResetQuestionButtons(CTalkManager* talk) {
  if (talk == nullptr) return;
  for (int role : {CTalkMessageManager::kTitle, CTalkMessageManager::kExit, CTalkMessageManager::kBackSelection})
    talk->ResetCheckMsgWinButton(role);
}

void FeedQuestion(CConfirmationWindow& question, CTalkManager& talk, bool idle, bool decide, POINT pointer) {
  // The state is read before the question's own update, so a click that closes the question still
  // finds the talk input held in that call. The hold is only set here, never cleared.
  if (!idle || question.GetState() != CConfirmationWindow::kClosed) talk.m_InputHold = true;
  if (idle) {
    question.SetInput(decide, pointer.x, pointer.y);
  } else {
    question.SetInput(false, kPointerFarAway, kPointerFarAway);
  }
  question.Update();
}

int RightClickScene(int setting) {
  switch (setting) {
    case 1: return SceneKind::kConfig;
    case 3: return SceneKind::kSave;
    case 4: return SceneKind::kLoad;
    default: return -1;
  }
}

void CallRightClickScene(CApp& app, CTalkManager* talk) {
  const int kind = RightClickScene(app.m_ConfigData.m_Config[VeskGameSDK4th::GameLibrary::kConfigRightClick]);
  // Leaving before StopVoices matters: a right click that calls no scene does not cut off a voice.
  if (kind < 0) return;
  StopVoices(talk);
  app.RequestCallScene(kind, 30);
}

void OfferBackToChoice(CApp& app, CTalkManager& talk) {
  constexpr int kBackSelection = CTalkMessageManager::kBackSelection;
  if (app.m_SelectionGameData.m_SystemValue[VeskGameSDK4th::GameLibrary::kSystemHasSnapshot] == 0) {
    // The button is touched only when its state has to change. Without the test in the other
    // branch, its check would be reset on every call while a choice is kept.
    if (!talk.IsDisableMsgWinButton(kBackSelection)) talk.SetDisableMsgWinButton(kBackSelection);
  } else if (talk.IsDisableMsgWinButton(kBackSelection)) {
    talk.ResetCheckMsgWinButton(kBackSelection);
  }
}

}  // namespace story_input
