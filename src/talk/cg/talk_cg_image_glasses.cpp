/*
 * Builds the type 17 layer, handing it config and manager before Load; when the load fails the
 * layer is deleted and null comes back.
 */
#include "talk/cg/talk_cg_image_glasses.h"

#include "base/debug_trace.h"
#include "talk/cg/talk_cg_image_manager.h"

namespace VeskGameSDK4th::GameLibrary {

ITalkCgImageTaskBase* CreateCgGlasses2(CTalkCgImageManager* manager, const TalkCgImageManagerData::GraphicsData& in) {
  auto* layer = new CTalkCgImageGlasses2;
  layer->SetConfig(manager->GetConfig());
  layer->SetManager(manager);
  if (layer->Load(in.m_FileName)) return layer;
  delete layer;
  return nullptr;
}

}  // namespace VeskGameSDK4th::GameLibrary
