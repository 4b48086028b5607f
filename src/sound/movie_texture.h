// A movie file played into a texture: a filter graph whose video renderer
// is a CTextureRenderer, built, run and torn down here. The owner draws
// GetTexture() every frame, and sets the stop time, volume and balance
// through the public position and audio interfaces.
#pragma once

#include <string>

#include "graphics/d3d_texture.h"
#include "platform/dshow/dshow.h"
#include "sound/texture_renderer.h"

namespace VeskGameSDK4th::Base {

class CMovieTexture {
 public:
  CMovieTexture() = default;
  // Stops, then closes.
  virtual ~CMovieTexture();
  CMovieTexture(const CMovieTexture&) = delete;
  CMovieTexture& operator=(const CMovieTexture&) = delete;

  // fileName is a data name below the game folder (a plain file; archives
  // hold no movies). The calling thread must have COM
  // (CDirectShowManager::AddApplication). False leaves the object closed.
  bool Open(const std::string& fileName);
  void Close();
  bool Play();
  bool Pause();
  bool Stop();
  bool IsPause();
  // The texture on show, or null while closed.
  Graphics::CD3DTexture* GetTexture();

  bool IsOpen() const { return m_pGraphBuilder != nullptr; }
  CTextureRenderer* GetRenderer() const { return m_pRenderer; }
  IMediaControl* GetMediaControl() const { return m_pMediaControl; }

  IMediaPosition* m_pMediaPosition = nullptr;
  IBasicAudio* m_pBasicAudio = nullptr;

 private:
  bool _Fail(const char* step, HRESULT hr);

  IGraphBuilder* m_pGraphBuilder = nullptr;
  IMediaControl* m_pMediaControl = nullptr;
  IMediaEvent* m_pMediaEvent = nullptr;
  // The graph owns the renderer through its filter list; this object keeps a
  // reference of its own so that the renderer outlives the graph's thread.
  CTextureRenderer* m_pRenderer = nullptr;
  IBaseFilter* m_pRendererFilter = nullptr;
  IPin* m_pRendererInputPin = nullptr;
  IBaseFilter* m_pSourceFilter = nullptr;
  IPin* m_pSourceOutputPin = nullptr;
};

}  // namespace VeskGameSDK4th::Base
