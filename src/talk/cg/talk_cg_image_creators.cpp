// The creator of each layer type, 0 to 18: what a load or a preload of the
// type builds, whether a failure writes the load-failure trace, whether the
// loader may build it ahead and whether a saved scene brings it back.
#include "base/debug_trace.h"
#include "talk/cg/talk_cg_image.h"
#include "talk/cg/talk_cg_image_anime.h"
#include "talk/cg/talk_cg_image_anime2.h"
#include "talk/cg/talk_cg_image_aura.h"
#include "talk/cg/talk_cg_image_boob_anime.h"
#include "talk/cg/talk_cg_image_effect.h"
#include "talk/cg/talk_cg_image_eye.h"
#include "talk/cg/talk_cg_image_glasses.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/cg/talk_cg_image_movie.h"
#include "talk/cg/talk_cg_image_noise.h"
#include "talk/cg/talk_cg_image_particle.h"
#include "talk/cg/talk_cg_image_rain.h"
#include "talk/cg/talk_cg_image_sand.h"
#include "talk/cg/talk_cg_image_scroll.h"
#include "talk/cg/talk_cg_image_text.h"
#include "talk/cg/talk_cg_image_zangeki.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using GraphicsData = TalkCgImageManagerData::GraphicsData;

// Config and manager are set before the creator calls Create or Load, because a layer may need
// them there; the eye layer, which has its own creator, takes its textures from the manager's pool
// while loading. The manager must not be null. The layer comes back unbuilt, and the creator has
// to delete it if building fails.
template <class Layer>
Layer* NewLayer(CTalkCgImageManager* manager) {
  auto* layer = new Layer;
  layer->SetConfig(manager->GetConfig());
  layer->SetManager(manager);
  return layer;
}

// The pattern of the creators here: a null result means the build failed and the layer is already
// deleted, so the caller has nothing to clean up.
ITalkCgImageTaskBase* CreateImage(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImage* layer = NewLayer<CTalkCgImage>(manager);
  if (layer->Load(in.m_FileName)) return layer;
  delete layer;
  return nullptr;
}

ITalkCgImageTaskBase* CreateColor(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImageColor* layer = NewLayer<CTalkCgImageColor>(manager);
  // The fifth and sixth numbers of the record go first and the fourth last, so the argument order
  // is not the record order.
  if (layer->Create(in.m_Param5, in.m_Param6, in.m_Param4)) return layer;
  delete layer;
  return nullptr;
}

ITalkCgImageTaskBase* CreateAnime(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImageAnime* layer = NewLayer<CTalkCgImageAnime>(manager);
  // The first and third numbers shape the animation. The second is the speed, which is set only on
  // a layer that was built.
  if (layer->Create(in.m_FileName, in.m_Param1, in.m_Param3)) {
    layer->SetSpeed(in.m_Param2);
    return layer;
  }
  delete layer;
  return nullptr;
}

ITalkCgImageTaskBase* CreateAnime2(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImageAnime2* layer = NewLayer<CTalkCgImageAnime2>(manager);
  // Here the second number goes to Create itself and m_Param1 is not read, unlike in the creator
  // of type 1.
  if (layer->Create(in.m_FileName, in.m_Param2, in.m_Param3)) return layer;
  delete layer;
  return nullptr;
}

ITalkCgImageTaskBase* CreateMovie(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImageMovie* layer = NewLayer<CTalkCgImageMovie>(manager);
  // The file name is the one thing taken from the record. The table keeps this type from being
  // built ahead but does trace a failure.
  if (layer->Load(in.m_FileName)) return layer;
  delete layer;
  return nullptr;
}

ITalkCgImageTaskBase* CreateText(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImageText* layer = NewLayer<CTalkCgImageText>(manager);
  // The numbers go in as 4, 7, 8, 9, 5, 6, so a change here has to follow the parameters of
  // SetText and not the numbering of the record.
  if (layer->SetText(in.m_FileName, in.m_Param4, in.m_Param7, in.m_Param8, in.m_Param9, in.m_Param5, in.m_Param6))
    return layer;
  delete layer;
  return nullptr;
}

// Slash effects are never built from a save, only by their command.
ITalkCgImageTaskBase* CreateZangeki(CTalkCgImageManager* manager, const GraphicsData& in) {
  CTalkCgImageZangeki* layer = NewLayer<CTalkCgImageZangeki>(manager);
  // Reads only numbers 11 to 13. The table allows building this type ahead while keeping it out of
  // restored scenes.
  if (layer->Create(in.m_Param11, in.m_Param12, in.m_Param13)) return layer;
  delete layer;
  return nullptr;
}

// ---- Effect layers: noise, scroll, sand, rain, particles ----

template <class Layer, class Build>
ITalkCgImageTaskBase* BuildEffectLayer(CTalkCgImageManager* manager, Build build) {
  // Layer appears in no argument, so each call has to name it, while Build is deduced from the
  // lambda. The lambda reports success by its result; on false the layer is deleted here, so the
  // lambda must neither delete the pointer nor keep it.
  Layer* layer = NewLayer<Layer>(manager);
  if (build(layer)) return layer;
  delete layer;
  return nullptr;
}

ITalkCgImageTaskBase* CreateNoise(CTalkCgImageManager* manager, const GraphicsData& in) {
  // Capturing the record by reference holds because the lambda runs before BuildEffectLayer
  // returns.
  return BuildEffectLayer<CTalkCgImageNoise>(manager, [&](auto* l) { return l->Create(in.m_Param5, in.m_Param6); });
}

ITalkCgImageTaskBase* CreateNoiseEx(CTalkCgImageManager* manager, const GraphicsData& in) {
  // Takes the same two numbers as type 4 with a file in front of them; a failure is traced here
  // and not there.
  return BuildEffectLayer<CTalkCgImageNoiseEx>(
      manager, [&](auto* l) { return l->Create(in.m_FileName, in.m_Param5, in.m_Param6); });
}

ITalkCgImageTaskBase* CreateScrollX(CTalkCgImageManager* manager, const GraphicsData& in) {
  // The horizontal layer reads m_Param14 and the vertical one m_Param15, so the two values do not
  // share a field.
  return BuildEffectLayer<CTalkCgImageScrollX>(manager, [&](auto* l) { return l->Load(in.m_FileName, in.m_Param14); });
}

ITalkCgImageTaskBase* CreateScrollY(CTalkCgImageManager* manager, const GraphicsData& in) {
  return BuildEffectLayer<CTalkCgImageScrollY>(manager, [&](auto* l) { return l->Load(in.m_FileName, in.m_Param15); });
}

ITalkCgImageTaskBase* CreateSand(CTalkCgImageManager* manager, const GraphicsData& in) {
  // Sand reads numbers 17 to 19, rain 20 to 22, and the second rain has 23 to 27. The runs do not
  // overlap, so one more number for sand cannot simply take the next field.
  return BuildEffectLayer<CTalkCgImageSand>(
      manager, [&](auto* l) { return l->Create(in.m_Param17, in.m_Param18, in.m_Param19); });
}

ITalkCgImageTaskBase* CreateRain(CTalkCgImageManager* manager, const GraphicsData& in) {
  return BuildEffectLayer<CTalkCgImageRain>(
      manager, [&](auto* l) { return l->Create(in.m_Param20, in.m_Param21, in.m_Param22); });
}

// The second number is kept in the record but the layer does not take it.
ITalkCgImageTaskBase* CreateRainEx(CTalkCgImageManager* manager, const GraphicsData& in) {
  // m_Param24 is the number passed over.
  return BuildEffectLayer<CTalkCgImageRainEx>(
      manager, [&](auto* l) { return l->Create(in.m_Param23, in.m_Param25, in.m_Param26, in.m_Param27); });
}

// Pre-run so that a continuous system is already full when it first shows.
ITalkCgImageTaskBase* CreateParticle1(CTalkCgImageManager* manager, const GraphicsData& in) {
  return BuildEffectLayer<CTalkCgImageParticle1>(manager, [&](auto* l) {
    // A refused amount ends here, before the pre-run would update a layer that was not built.
    if (!l->Create(in.m_Param16, in.m_ParticleInfo)) return false;
    // These 1000 updates run inside the creator, so the time to load grows with the cost of one
    // update. They also run before the layer is first drawn, so Update must not count on an
    // earlier Draw.
    for (int i = 0; i < CgEffect::kPreRunUpdates; ++i) l->Update();
    return true;
  });
}

// Columns: creator, failure trace, preload, restored.
const CG_CREATOR_ENTRY kCreators[CTalkCgImageManager::kTypeCount] = {
    {CreateImage, true, true, true},   // 0 picture
    {CreateAnime, true, true, true},   // 1 frame animation
    {CreateAnime2, true, true, false}, // 2 animation text
    {CreateColor, false, false, true}, // 3 colour
    {CreateNoise, false, true, true},  // 4 noise
    {CreateNoiseEx, true, true, true},  // 5 noise over a picture
    {CreateScrollX, true, true, true},  // 6 horizontal scroll
    {CreateScrollY, true, true, true},  // 7 vertical scroll
    {CreateSand, false, true, true},   // 8 sand
    {CreateRain, false, true, true},   // 9 rain
    {CreateRainEx, false, true, true},  // 10 second rain
    {CreateCgAura, true, true, true}, // 11 aura
    {CreateZangeki, false, true, false},  // 12 slash
    {CreateMovie, true, false, true}, // 13 movie
    {CreateText, false, false, true},  // 14 text
    {CreateParticle1, false, true, true},  // 15 particles
    {CreateCgEye, true, true, true},  // 16 eye animation
    {CreateCgGlasses2, true, false, true},  // 17 glasses
    {CreateCgBoobAnime, true, false, true}, // 18 body animation
};

}  // namespace

// A type out of range, such as -1, gets the empty entry instead of a read outside the table. It is
// static, so the returned reference stays valid after the call.
const CG_CREATOR_ENTRY& GetCgCreatorEntry(int type) {
  static const CG_CREATOR_ENTRY kNone{};
  if (type < 0 || type >= CTalkCgImageManager::kTypeCount) return kNone;
  // The type is the row index, so the rows must keep their order and a new type needs both a row
  // and a larger kTypeCount. A missing last row would still compile and leave a value-initialised
  // entry in its place.
  return kCreators[type];
}

}  // namespace VeskGameSDK4th::GameLibrary
