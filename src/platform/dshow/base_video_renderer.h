// The base class of a video renderer filter: one input pin, "In", that the
// graph connects with a media type the derived class accepts, and the frames
// it hands over when they are due.
#pragma once

#include <atomic>

#include "platform/dshow/dshow.h"

// A media type as the renderer sees it.
class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  BYTE* Format() const { return pbFormat; }
};

class CBaseVideoRenderer : public IBaseFilter {
 public:
  // The reference count starts at 0: the first AddRef (the graph's, or the
  // creator's) owns the object, and the last Release deletes it. A failure
  // of construction is reported through *result (unchanged on success).
  CBaseVideoRenderer(const GUID& clsid, const char* name, IUnknown* outer, HRESULT* result);
  CBaseVideoRenderer(const CBaseVideoRenderer&) = delete;
  CBaseVideoRenderer& operator=(const CBaseVideoRenderer&) = delete;

  HRESULT QueryInterface(const GUID& iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;

  // Called by the graph while it connects, on the thread that renders.
  virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
  virtual HRESULT SetMediaType(const CMediaType* type);
  // Called on the graph's streaming thread with each frame when it is due.
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;

  const GUID& GetClassId() const { return m_Clsid; }
  bool IsConnected() const { return m_Connected; }
  void SetConnected(bool connected) { m_Connected = connected; }

 protected:
  virtual ~CBaseVideoRenderer();

 private:
  class InputPin : public IPin {
   public:
    explicit InputPin(CBaseVideoRenderer* owner) : m_pOwner(owner) {}
    HRESULT QueryInterface(const GUID& iid, void** out) override;
    ULONG AddRef() override { return m_pOwner->AddRef(); }
    ULONG Release() override { return m_pOwner->Release(); }

   private:
    CBaseVideoRenderer* m_pOwner;
  };

  GUID m_Clsid;
  std::atomic<ULONG> m_Ref{0};
  InputPin m_InputPin{this};
  bool m_Connected = false;
};
