#include "engine/geometry/texture.h"

namespace tessel {

void TTexture::ResetClassState() { tex_list.Clear(); }

void TTextureFilter::ResetClassState() { filter_list.Clear(); }

}  // namespace tessel
