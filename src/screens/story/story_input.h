// What the story's talk scene and its choice scene both do with the talk
// engine's message window: its questions, its right click and its buttons.
#pragma once

#include "platform/win32/types.h"

class CApp;
class CConfirmationWindow;

namespace VeskGameSDK4th::GameLibrary {
class CTalkManager;
}

namespace story_input {

// The voices of the message and of several speakers stop.
void StopVoices(VeskGameSDK4th::GameLibrary::CTalkManager* talk);
// The window's title, exit and back-to-choice buttons unchecked once their question is answered.
void ResetQuestionButtons(VeskGameSDK4th::GameLibrary::CTalkManager* talk);
// The question takes the pointer and the decide key only while the scene is
// idle; while it is open or the scene is not idle the talk engine holds its
// own input.
void FeedQuestion(CConfirmationWindow& question, VeskGameSDK4th::GameLibrary::CTalkManager& talk, bool idle, bool decide,
                  POINT pointer);
// The scene a right click on the message window calls by the setting: the
// configuration (1), save (3) or load (4); -1 for none.
int RightClickScene(int setting);
// Calls the right click's scene, when the setting names one, with the voices stopped.
void CallRightClickScene(CApp& app, VeskGameSDK4th::GameLibrary::CTalkManager* talk);
// The back-to-choice button is offered only while a choice has been kept.
void OfferBackToChoice(CApp& app, VeskGameSDK4th::GameLibrary::CTalkManager& talk);

}  // namespace story_input
