#include "engine/commands/commands.h"

#include "engine/collision/collision_pair.h"
#include "engine/collision/pick.h"
#include "engine/debug/debug.h"
#include "engine/geometry/texture.h"
#include "engine/render/camera.h"
#include "engine/render/hardware_info.h"
#include "engine/render/light.h"
#include "engine/render/quill2d.h"
#include "engine/scene/entity.h"
#include "engine/scene/global.h"

namespace tessel {

void RestoreStartValues() {
  TGlobal::ResetClassState();
  TEntity::ResetClassState();
  TCamera::ResetClassState();
  TLight::ResetClassState();
  TTexture::ResetClassState();
  TTextureFilter::ResetClassState();
  TPick::ResetClassState();
  TCollisionPair::ResetClassState();
  THardwareInfo::ResetClassState();
  TDebug::ResetClassState();
}

int Graphics3D(int width, int height, int depth, int mode, int rate, int flags) {
  return TGlobal::Graphics3D(width, height, depth, mode, rate, flags);
}
int DisplayInfo(int log) { return THardwareInfo::DisplayInfo(log); }

int BeginVex2D() { return TQuill2D::BeginVex2D(); }
int EndVex2D() { return TQuill2D::EndVex2D(); }
int Text(int x, int y, std::string_view text) { return TQuill2D::Text(x, y, text); }

float VectorYaw(float x, float y, float z) { return TVector::VectorYaw(x, y, z); }
float VectorPitch(float x, float y, float z) { return TVector::VectorPitch(x, y, z); }

}  // namespace tessel
