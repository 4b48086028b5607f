// The transition runner: while the task container draws the old and the new
// task list each frame, it captures the pictures the transition needs and
// then lets the transition compose them onto the back buffer at the level.
// CTransiter3D picks, when built, one of two ways of capturing:
// CTransiter3DInner2 redirects drawing into pooled render-target textures;
// CTransiter3DInner1 lets drawing go to the back buffer and copies it into
// (possibly tiled) textures afterwards. Both rebuild their transition after
// a lost device. Application thread only, inside the device's scene.
#pragma once

#include "graphics/d3d_surface.h"
#include "graphics/device_reference.h"
#include "graphics/restore_manager.h"
#include "graphics/texture_multi.h"
#include "graphics/viewport.h"
#include "transitions/trans3d_factory.h"

namespace VeskGameSDK4th::Base::Graphics {
class CD3DDevice;
class CD3DTexture;
}  // namespace VeskGameSDK4th::Base::Graphics

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

// The container calls, once a frame during a transition and in this order:
// clear black, BeginRenderOld, clear, the old list, EndRenderOld,
// BeginRenderNew, clear, the new list, EndRenderNew, Draw(level). It ignores
// the results of the render calls.
class ITransiter3D {
 public:
  virtual void SetFactory(ITrans3DFactory* factory) = 0;
  // Creates the transition of the number and the textures it needs; false
  // (and idle) when any of it fails.
  virtual bool Create(int kind) = 0;
  virtual void ReleaseTrans() = 0;
  virtual bool IsCreated() = 0;
  virtual bool BeginRenderOld() = 0;
  virtual bool EndRenderOld() = 0;
  virtual bool BeginRenderNew() = 0;
  virtual bool EndRenderNew() = 0;
  // Level 0..1024; true while idle, drawing nothing.
  virtual bool Draw(int level) = 0;
  virtual ~ITransiter3D() = default;
};

// Copies the back buffer into its captures after each picture is drawn.
class CTransiter3DInner1 : public ITransiter3D, public CD3DDeviceReference, public IRestore3DResource {
 public:
  CTransiter3DInner1();
  ~CTransiter3DInner1() override;
  CTransiter3DInner1(const CTransiter3DInner1&) = delete;
  CTransiter3DInner1& operator=(const CTransiter3DInner1&) = delete;

  void SetFactory(ITrans3DFactory* factory) override { m_pFactory = factory; }
  bool Create(int kind) override;
  void ReleaseTrans() override;
  bool IsCreated() override { return m_pTrans != nullptr; }
  bool BeginRenderOld() override;
  bool EndRenderOld() override;
  bool BeginRenderNew() override;
  bool EndRenderNew() override;
  bool Draw(int level) override;

  // Device loss: give everything back and create the same number again.
  void Release() override;
  void Restore() override;
  void Discard() override;

  ITrans3DBase* GetTrans() { return m_pTrans; }
  ITexture* GetOldImage() { return &m_OldImage; }
  ITexture* GetNewImage() { return &m_NewImage; }

 private:
  bool _Capture(CTextureMulti* image);

  ITrans3DFactory* m_pFactory = nullptr;
  int m_Kind = 0;
  ITrans3DBase* m_pTrans = nullptr;
  CTextureMulti m_OldImage;
  CTextureMulti m_NewImage;
  bool m_bRestorePending = false;
  int m_RestoreKind = 0;
};

// Draws each picture straight into a render-target texture borrowed from the
// device's pool. The own depth surface is made only when the device has a
// depth buffer, which ours never has.
class CTransiter3DInner2 : public ITransiter3D, public IRestore3DResource, public CD3DDeviceReference {
 public:
  CTransiter3DInner2();
  ~CTransiter3DInner2() override;
  CTransiter3DInner2(const CTransiter3DInner2&) = delete;
  CTransiter3DInner2& operator=(const CTransiter3DInner2&) = delete;

  void SetFactory(ITrans3DFactory* factory) override { m_pFactory = factory; }
  bool Create(int kind) override;
  void ReleaseTrans() override;
  bool IsCreated() override { return m_pTrans != nullptr; }
  bool BeginRenderOld() override;
  bool EndRenderOld() override;
  bool BeginRenderNew() override;
  bool EndRenderNew() override;
  bool Draw(int level) override;

  void Release() override;
  void Restore() override;
  void Discard() override;

  ITrans3DBase* GetTrans() { return m_pTrans; }
  CD3DTexture* GetOldTexture() { return m_pOldTexture; }
  CD3DTexture* GetNewTexture() { return m_pNewTexture; }

 private:
  bool _SaveRenderTarget(CD3DDevice* device);
  bool _RenderToTexture(CD3DDevice* device, CD3DTexture* texture);
  bool _RestoreRenderTarget(CD3DDevice* device);
  // A transition over the old picture alone: the new one is drawn into a
  // texture of its own too and copied onto the screen under it, so that
  // scenes which stay the same through the transition are not drawn again
  // each frame (the device keeps a target's unchanged draws).
  bool _KeepsNew() const;
  bool _CopyNewToTarget(CD3DDevice* device);

  ITrans3DFactory* m_pFactory = nullptr;
  int m_Kind = 0;
  ITrans3DBase* m_pTrans = nullptr;
  CD3DTexture* m_pOldTexture = nullptr;
  CD3DTexture* m_pNewTexture = nullptr;
  CD3DSurface m_SavedTarget;
  CD3DSurface m_SavedDepth;
  CD3DSurface m_OwnDepth;
  CD3DViewport m_SavedViewport;
  bool m_bRedirectingOld = false;
  bool m_bRedirectingNew = false;
  // The new picture of a kind-old transition went into m_pNewTexture this
  // frame (see _KeepsNew).
  bool m_bNewKept = false;
  bool m_bRestorePending = false;
  int m_RestoreKind = 0;
};

// The runner the container holds by value. Built on the application thread
// once the window's device exists; without a Direct3D object it has no
// inner runner and every operation refuses (SetFactory and ReleaseTrans do
// nothing).
class CTransiter3D : public ITransiter3D, public CD3DDeviceReference {
 public:
  CTransiter3D();
  ~CTransiter3D() override;
  CTransiter3D(const CTransiter3D&) = delete;
  CTransiter3D& operator=(const CTransiter3D&) = delete;

  void SetFactory(ITrans3DFactory* factory) override;
  bool Create(int kind) override;
  void ReleaseTrans() override;
  bool IsCreated() override;
  bool BeginRenderOld() override;
  bool EndRenderOld() override;
  bool BeginRenderNew() override;
  bool EndRenderNew() override;
  bool Draw(int level) override;

  // Rendering into textures needs the whole back buffer, raised to powers of
  // two, in one texture; so does a device whose textures reach 1024.
  static bool CanRenderToTexture(DWORD maxTextureWidth, DWORD maxTextureHeight, int backBufferWidth,
                                 int backBufferHeight);

  ITransiter3D* GetInner() { return m_pInner; }

 private:
  enum class Way { kNone, kCopyBackBuffer, kRenderToTexture };
  Way _ChooseWay();
  void _Rebuild(Way way);

  ITransiter3D* m_pInner = nullptr;
  ITrans3DFactory* m_pFactory = nullptr;
  Way m_Way = Way::kNone;
};

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
