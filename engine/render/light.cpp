#include "engine/render/light.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/window.h"

namespace tessel {
namespace {

// The number of OpenGL lights that may be handed out: max_lights, within the eight that exist.
int LightLimit() {
  return std::clamp(TLight::max_lights, 0, static_cast<int>(TLight::gl_light.size()));
}

}  // namespace

void TLight::ResetClassState() {
  if (platform::GraphicsOpen()) {
    for (size_t i = 0; i < gl_owned.size(); ++i) {
      if (gl_owned[i]) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
    }
  }
  for (const auto& light : light_list) light->gl_index = -1;
  gl_owned.fill(false);
  light_list.Clear();
  light_no = 0;
  no_lights = 0;
  max_lights = 8;
  for (uint32_t i = 0; i < gl_light.size(); ++i) gl_light[i] = 0x4000 + i;
}

int TLight::FreeGLIndex() {
  const int limit = LightLimit();
  for (int i = 0; i < limit; ++i) {
    if (!gl_owned[i]) return i;
  }
  return -1;
}

void TLight::Claim(int index) {
  gl_index = index;
  gl_owned[index] = true;
  ++no_lights;
}

std::shared_ptr<TLight> TLight::CreateLight(int type, const EntityRef& parent) {
  const int index = FreeGLIndex();
  if (index < 0) {
    platform::DebugLog("CreateLight: all " + std::to_string(LightLimit()) +
                       " lights are in use; no light made");
    return nullptr;
  }
  std::shared_ptr<TLight> light(new TLight());
  light->light_type = type;
  light->class_name = "Light";
  light->Claim(index);
  light_list.AddLast(light);
  light->RegisterEntity(parent);
  return light;
}

int TLight::LightRange(float light_range) {
  if (!(light_range > 0.0f)) {
    platform::DebugLog("LightRange: the range " + std::to_string(light_range) +
                       " must be above 0; the range is unchanged");
    return 0;
  }
  range = 1.0f / light_range;
  return 0;
}

int TLight::LightColor(float r, float g, float b) {
  red = r * kInv255;
  green = g * kInv255;
  blue = b * kInv255;
  return 0;
}

int TLight::LightConeAngles(float inner, float outer) {
  inner_ang = inner * 0.5f;
  outer_ang = outer * 0.5f;
  return 0;
}

int TLight::Update() {
  light_no += 1;
  if (light_no > no_lights) light_no = 1;
  if (gl_index < 0) return 0;  // a copy made while every OpenGL light was in use

  const auto l = static_cast<GLenum>(gl_light[gl_index]);
  if (Hidden()) {
    glDisable(l);
    return 0;
  }
  glEnable(l);
  glPushMatrix();
  glMultMatrixf(&mat.grid[0][0]);

  const bool positional = light_type > 1;
  // A directional light shines along its own +z axis, which is OpenGL's -z.
  const GLfloat position[4] = {0.0f, 0.0f, positional ? 0.0f : 1.0f, positional ? 1.0f : 0.0f};
  glLightfv(l, GL_POSITION, position);
  const GLfloat diffuse[4] = {red, green, blue, 1.0f};
  glLightfv(l, GL_DIFFUSE, diffuse);
  const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glLightfv(l, GL_SPECULAR, specular);

  // Strength at distance d: 1 / (range field * d), that is range / d. Directional lights are not
  // attenuated by OpenGL, so their terms need no care.
  if (positional) {
    glLightf(l, GL_CONSTANT_ATTENUATION, 0.0f);
    glLightf(l, GL_LINEAR_ATTENUATION, range);
    glLightf(l, GL_QUADRATIC_ATTENUATION, 0.0f);
  }

  if (light_type == 3) {
    const GLfloat direction[3] = {0.0f, 0.0f, -1.0f};  // the light's forward axis
    glLightfv(l, GL_SPOT_DIRECTION, direction);
    glLightf(l, GL_SPOT_EXPONENT, 10.0f);
    // OpenGL takes cut-offs of 0-90 degrees, or 180 for none: a cone wider than a half space
    // lights everything in front of and beside the light.
    const float cutoff = outer_ang > 90.0f ? 180.0f : std::max(outer_ang, 0.0f);
    glLightf(l, GL_SPOT_CUTOFF, cutoff);
  } else {
    // The OpenGL light may have served a spot light that was freed.
    glLightf(l, GL_SPOT_EXPONENT, 0.0f);
    glLightf(l, GL_SPOT_CUTOFF, 180.0f);
  }
  glPopMatrix();
  return 0;
}

// ---- lifecycle ----

EntityRef TLight::NewOfSameClass() const { return std::shared_ptr<TLight>(new TLight()); }

void TLight::CopyClassFields(TEntity& copy_entity) const {
  auto& copy = static_cast<TLight&>(copy_entity);
  copy.light_type = light_type;
  copy.range = range;
  copy.red = red;
  copy.green = green;
  copy.blue = blue;
  copy.inner_ang = inner_ang;
  copy.outer_ang = outer_ang;
  const int index = FreeGLIndex();
  if (index >= 0) {
    copy.Claim(index);
  } else {
    platform::DebugLog("CopyEntity: all " + std::to_string(LightLimit()) +
                       " lights are in use; the copied light gives no light");
  }
  light_list.AddLast(std::static_pointer_cast<TLight>(copy.shared_from_this()));
}

void TLight::FreeClassData() {
  light_list.Remove(std::static_pointer_cast<TLight>(shared_from_this()));
  if (gl_index < 0) return;
  gl_owned[gl_index] = false;
  if (no_lights > 0) --no_lights;
  if (platform::GraphicsOpen()) glDisable(static_cast<GLenum>(gl_light[gl_index]));
  gl_index = -1;
}

}  // namespace tessel
