#include "graphics/font_initializer.h"

#include "base/singleton.h"
#include "platform/gdi/font.h"

namespace VeskGameSDK4th::Base::Graphics {

// Built once, on the first font; destroyed at exit, which puts the saved setting back.
CFontInitializer* CFontInitializer::GetInstance() { return CSingleton<CFontInitializer>::GetInstance(); }

CFontInitializer::CFontInitializer() {
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &m_SavedSetting, 0);
  SystemParametersInfoA(SPI_SETFONTSMOOTHING, TRUE, nullptr, 0);
}

CFontInitializer::~CFontInitializer() { SystemParametersInfoA(SPI_SETFONTSMOOTHING, m_SavedSetting, nullptr, 0); }

}  // namespace VeskGameSDK4th::Base::Graphics
