/*
 * Builds a DirectShow graph that plays a movie file into a CTextureRenderer. Open assembles the
 * graph step by step and stores each interface as soon as it has it, so that Close can undo a
 * half-built graph; Play, Pause and Stop then drive the media control. GetTexture passes on the
 * renderer's texture while the graph exists. The graph pointer also marks the object as open, so a
 * failure after its creation must end in Close.
 */
#include "sound/movie_texture.h"

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "platform/win32/com.h"

namespace VeskGameSDK4th::Base {
namespace {

template <class T>
void ReleaseInterface(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

}  // namespace

CMovieTexture::~CMovieTexture() {
  Stop();
  Close();
}

// Fetches the error text and traces it before Close tears the graph down. The constant false lets
// Open return the result directly.
bool CMovieTexture::_Fail(const char* step, HRESULT hr) {
  const std::string reason = platform::dshow::LastErrorText();
  DebugTrace("CMovieTexture::Open() %sに失敗しました[0x%08X]%s%s", step, static_cast<unsigned>(hr),
             reason.empty() ? "" : " ", reason.c_str());
  Close();
  return false;
}

bool CMovieTexture::Open(const std::string& fileName) {
  Close();
  void* object = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object);
  if (FAILED(hr)) {
    DebugTrace("CMovieTexture::Open() フィルタグラフの作成に失敗しました[0x%08X]", static_cast<unsigned>(hr));
    Close();
    return false;
  }
  m_pGraphBuilder = static_cast<IGraphBuilder*>(object);

  // The name comes from script data: it must name a plain file below the game
  // folder, and only that file is opened.
  if (fileName.empty() || fileName.size() >= static_cast<std::size_t>(MAX_PATH)) {
    DebugTrace("CMovieTexture::Open() ファイル名が不正です[%s]", fileName.c_str());
    Close();
    return false;
  }
  // ResolveExisting supplies the native path that the graph is given. A folder or a name outside
  // the game folder ends here, before any filter sees it.
  std::string native;
  bool isFolder = false;
  const File::DataPath path = File::MakeDataPath(fileName);
  if (!path.InGameFolder() || !File::ResolveExisting(path, &native, &isFolder) || isFolder) {
    DebugTrace("CMovieTexture::Open() ファイルが見つかりません[%s]", fileName.c_str());
    Close();
    return false;
  }
  const std::u16string wideName = platform::dshow::Utf8ToUtf16(native);

  hr = S_OK;
  m_pRenderer = new CTextureRenderer(&hr);
  // Takes this object's reference before hr is looked at, so that Close can release the renderer
  // even when its construction reported failure.
  m_pRenderer->AddRef();
  if (FAILED(hr)) return _Fail("レンダラの作成", hr);
  // Borrowed from m_pRenderer without a reference, which is why Close only nulls it.
  m_pRendererFilter = m_pRenderer;

  hr = m_pGraphBuilder->AddFilter(m_pRendererFilter, u"TEXTURERENDERER");
  if (FAILED(hr)) return _Fail("レンダラの追加", hr);
  hr = m_pGraphBuilder->AddSourceFilter(wideName.c_str(), u"SOURCE", &m_pSourceFilter);
  if (FAILED(hr)) return _Fail("ソースフィルタの追加", hr);

  // A source with a pin called Output is rendered from that pin. Otherwise RenderFile builds the
  // chain from the file name, and the renderer's input pin is not fetched.
  if (SUCCEEDED(m_pSourceFilter->FindPin(u"Output", &m_pSourceOutputPin))) {
    hr = m_pRendererFilter->FindPin(u"In", &m_pRendererInputPin);
    if (FAILED(hr)) return _Fail("レンダラの入力ピンの取得", hr);
    hr = m_pGraphBuilder->Render(m_pSourceOutputPin);
    if (FAILED(hr)) return _Fail("ムービーの接続", hr);
  } else {
    hr = m_pGraphBuilder->RenderFile(wideName.c_str(), nullptr);
    if (FAILED(hr)) return _Fail("ムービーの接続", hr);
  }

  void* control = nullptr;
  void* event = nullptr;
  void* position = nullptr;
  void* audio = nullptr;
  if (FAILED(hr = m_pGraphBuilder->QueryInterface(IID_IMediaControl, &control))) return _Fail("IMediaControl取得", hr);
  m_pMediaControl = static_cast<IMediaControl*>(control);
  if (FAILED(hr = m_pGraphBuilder->QueryInterface(IID_IMediaEvent, &event))) return _Fail("IMediaEvent取得", hr);
  m_pMediaEvent = static_cast<IMediaEvent*>(event);
  if (FAILED(hr = m_pGraphBuilder->QueryInterface(IID_IMediaPosition, &position)))
    return _Fail("IMediaPosition取得", hr);
  m_pMediaPosition = static_cast<IMediaPosition*>(position);
  if (FAILED(hr = m_pGraphBuilder->QueryInterface(IID_IBasicAudio, &audio))) return _Fail("IBasicAudio取得", hr);
  m_pBasicAudio = static_cast<IBasicAudio*>(audio);
  return true;
}

// Works from any state, since each interface is tested before use and nulled afterwards. The graph
// is stopped first, while its control interface is still there.
void CMovieTexture::Close() {
  if (m_pMediaControl) m_pMediaControl->Stop();
  ReleaseInterface(m_pMediaControl);
  ReleaseInterface(m_pMediaEvent);
  ReleaseInterface(m_pMediaPosition);
  ReleaseInterface(m_pBasicAudio);
  ReleaseInterface(m_pRendererInputPin);
  ReleaseInterface(m_pSourceFilter);
  ReleaseInterface(m_pSourceOutputPin);
  // The graph joins its streaming thread as it goes; the renderer after it.
  ReleaseInterface(m_pGraphBuilder);
  m_pRendererFilter = nullptr;
  ReleaseInterface(m_pRenderer);
}

bool CMovieTexture::Play() { return m_pMediaControl && SUCCEEDED(m_pMediaControl->Run()); }

bool CMovieTexture::Pause() { return m_pMediaControl && SUCCEEDED(m_pMediaControl->Pause()); }

bool CMovieTexture::Stop() { return m_pMediaControl && SUCCEEDED(m_pMediaControl->Stop()); }

bool CMovieTexture::IsPause() {
  if (m_pMediaControl == nullptr) return false;
  OAFilterState state = State_Stopped;
  // The wait is at most 1 ms, so a caller that asks every frame isn't held up while the graph
  // changes state.
  return SUCCEEDED(m_pMediaControl->GetState(1, &state)) && state == State_Paused;
}

Graphics::CD3DTexture* CMovieTexture::GetTexture() {
  if (m_pGraphBuilder == nullptr || m_pRenderer == nullptr) return nullptr;
  return m_pRenderer->GetTexture();
}

}  // namespace VeskGameSDK4th::Base
