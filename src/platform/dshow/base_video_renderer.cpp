/*
 * Supplies the reference counting, interface lookup and pin lookup that a derived renderer builds
 * on. The input pin is a member of the filter and forwards its counting there, so a reference to
 * either keeps both alive.
 */
#include "platform/dshow/base_video_renderer.h"

#include <string>

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {}

CBaseVideoRenderer::CBaseVideoRenderer(const GUID& clsid, const char*, IUnknown* outer, HRESULT* result)
    : m_Clsid(clsid) {
  // Aggregation is not offered.
  if (outer != nullptr && result != nullptr) *result = CLASS_E_NOAGGREGATION;
}

CBaseVideoRenderer::~CBaseVideoRenderer() = default;

HRESULT CBaseVideoRenderer::QueryInterface(const GUID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IBaseFilter) {
    *out = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CBaseVideoRenderer::AddRef() { return ++m_Ref; }

ULONG CBaseVideoRenderer::Release() {
  // The count is kept in a local because the object may be gone by the return.
  const ULONG left = --m_Ref;
  if (left == 0) delete this;
  return left;
}

HRESULT CBaseVideoRenderer::FindPin(LPCWSTR id, IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  *pin = nullptr;
  if (id == nullptr || std::u16string(id) != u"In") return VFW_E_NOT_FOUND;
  *pin = &m_InputPin;
  // Counts on the filter; the caller gives it back through the pin's Release.
  AddRef();
  return S_OK;
}

HRESULT CBaseVideoRenderer::SetMediaType(const CMediaType*) { return S_OK; }

HRESULT CBaseVideoRenderer::InputPin::QueryInterface(const GUID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The pin answers for itself only; the filter's interface cannot be reached from here.
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}
