// The creator of each layer type, 0 to 18: what a load or a preload of the
// type builds, whether a failure writes the load-failure trace, whether the
// loader may build it ahead and whether a saved scene brings it back. Types
// whose layer class does not exist yet have no creator: their loads fail.
#include "base/debug_trace.h"
#include "talk/talk_cg_image.h"
#include "talk/talk_cg_image_anime.h"
#include "talk/talk_cg_image_anime2.h"
#include "talk/talk_cg_image_movie.h"
#include "talk/talk_cg_image_text.h"
#include "talk/talk_cg_image_manager.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using GraphicsData = TalkCgImageManagerData::GraphicsData;

template <class Layer>
Layer* NewLayer(CTalkCgImageManager* manager) {
  auto* layer = new Layer;
  layer->SetConfig(manager->GetConfig());
  layer->SetManager(manager);
  return layer;
}

ITalkCgImageTaskBase* CreateImage(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImage* layer = NewLayer<CTalkCgImage>(manager);
  if (layer->Load(in.m_FileName)) return layer;
  DebugTrace("画像ロード失敗:%s", in.m_FileName.c_str());
  delete layer;
  return nullptr;
}

ITalkCgImageTaskBase* CreateColor(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImageColor* layer = NewLayer<CTalkCgImageColor>(manager);
  if (layer->Create(in.m_Param5, in.m_Param6, in.m_Param4)) return layer;
  delete layer;
  return nullptr;
}

ITalkCgImageTaskBase* CreateAnime(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImageAnime* layer = NewLayer<CTalkCgImageAnime>(manager);
  if (layer->Create(in.m_FileName, in.m_Param1, in.m_Param3)) {
    layer->SetSpeed(in.m_Param2);
    return layer;
  }
  DebugTrace("画像ロード失敗:%s", in.m_FileName.c_str());
  delete layer;
  return nullptr;
}

ITalkCgImageTaskBase* CreateAnime2(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImageAnime2* layer = NewLayer<CTalkCgImageAnime2>(manager);
  if (layer->Create(in.m_FileName, in.m_Param2, in.m_Param3)) return layer;
  DebugTrace("画像ロード失敗:%s", in.m_FileName.c_str());
  delete layer;
  return nullptr;
}

ITalkCgImageTaskBase* CreateMovie(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImageMovie* layer = NewLayer<CTalkCgImageMovie>(manager);
  if (layer->Load(in.m_FileName)) return layer;
  delete layer;
  return nullptr;
}

ITalkCgImageTaskBase* CreateText(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImageText* layer = NewLayer<CTalkCgImageText>(manager);
  if (layer->SetText(in.m_FileName, in.m_Param4, in.m_Param7, in.m_Param8, in.m_Param9, in.m_Param5, in.m_Param6))
    return layer;
  delete layer;
  return nullptr;
}

// Columns: creator, failure trace, preload, restored.
const CG_CREATOR_ENTRY kCreators[CTalkCgImageManager::kTypeCount] = {
    {CreateImage, true, true, true},   // 0 picture
    {CreateAnime, true, true, true},   // 1 frame animation
    {CreateAnime2, true, true, false}, // 2 animation text
    {CreateColor, false, false, true}, // 3 colour
    {nullptr, false, true, true},      // 4 noise
    {nullptr, false, true, true},      // 5 noise over a picture
    {nullptr, false, true, true},      // 6 horizontal scroll
    {nullptr, false, true, true},      // 7 vertical scroll
    {nullptr, false, true, true},      // 8 sand
    {nullptr, false, true, true},      // 9 rain
    {nullptr, false, true, true},      // 10 second rain
    {nullptr, false, true, true},      // 11 aura
    {nullptr, false, true, false},     // 12 slash
    {CreateMovie, false, false, true}, // 13 movie
    {CreateText, false, false, true},  // 14 text
    {nullptr, false, true, true},      // 15 particles
    {nullptr, false, true, true},      // 16 eye animation
    {nullptr, true, false, true},      // 17 glasses
    {nullptr, true, false, true},      // 18 body animation
};

}  // namespace

const CG_CREATOR_ENTRY& GetCgCreatorEntry(int type) {
  static const CG_CREATOR_ENTRY kNone{};
  if (type < 0 || type >= CTalkCgImageManager::kTypeCount) return kNone;
  return kCreators[type];
}

}  // namespace VeskGameSDK4th::GameLibrary
