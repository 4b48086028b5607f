// The movie layer: a movie played over the whole screen from the layer's
// creation until its deletion, paused while the game window is inactive or
// minimised, its sound at the configured effect volume.
#pragma once

#include <string>

#include "base/win_msg_hook.h"
#include "sound/movie_texture.h"
#include "talk/cg/talk_cg_image_task_base.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkCgImageMovie : public ITalkCgImageTaskBase, public VeskGameSDK4th::Base::IWinMsgHook {
 public:
  // Movies are drawn 1:1 on a screen of this size, scaled by 1.25 otherwise.
  static constexpr int kNativeWidth = 800;
  static constexpr int kNativeHeight = 600;

  CTalkCgImageMovie();
  ~CTalkCgImageMovie() override;

  void Draw() override;

  int GetKind() override { return 13; }
  bool DrawSmall() override {
    Draw();
    return true;
  }

  // Starts the movie; a file that does not open leaves a layer that draws
  // nothing. Always true.
  virtual bool Load(const std::string& file);

  LRESULT OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

  VeskGameSDK4th::Base::CMovieTexture& GetMovie() { return m_Movie; }

 private:
  VeskGameSDK4th::Base::CMovieTexture m_Movie;
};

}  // namespace VeskGameSDK4th::GameLibrary
