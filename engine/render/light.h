// TLight: directional, point and spot lights, each lighting meshes through one of OpenGL's eight
// fixed-function lights.
//
// Lights are never drawn. The render pipeline calls every light's Update once per camera, right
// after the camera has loaded its view, so each light is placed in that camera's eye space.
//
// OpenGL lights. Every live light that gives light owns one OpenGL light, GL_LIGHT0 + gl_index,
// from its creation (or copying) until it is freed; no_lights counts the owned ones. CreateLight
// takes the lowest free one and gives Null when all eight are owned. A copy takes the lowest free
// one too, and when none is free it joins the light list without one and gives no light for its
// whole life (one debug-log line says so). Freeing a light releases and switches off exactly its
// own OpenGL light, so no other live light is ever switched off or moved, and Update configures the
// owned light completely each time (the attenuation and spot settings of its type included), so an
// OpenGL light handed on after a free carries nothing over from its earlier owner.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/scene/entity.h"

namespace tessel {

class TLight : public TEntity {
 public:
  int32_t light_type = 1;   // 1 directional, 2 point, 3 spot; below 2 directional, above 3 point
  float range = 0.001f;     // the reciprocal of the range (the range starts at 1000)
  float red = 1.0f, green = 1.0f, blue = 1.0f;  // colour, 0-1
  float inner_ang = 0.0f;   // half the inner cone angle, degrees (kept, not used in drawing)
  float outer_ang = 45.0f;  // half the outer cone angle, degrees: the spot cut-off

  inline static TList<TLight> light_list;  // every live light, in creation order
  inline static int32_t light_no = 0;      // cyclic counter of the light update, 1-based
  inline static int32_t no_lights = 0;     // OpenGL lights in use
  inline static int32_t max_lights = 8;
  // GL_LIGHT0 ... GL_LIGHT7.
  inline static std::array<uint32_t, 8> gl_light = {0x4000, 0x4001, 0x4002, 0x4003,
                                                   0x4004, 0x4005, 0x4006, 0x4007};

  // A new light of that type, a child of parent (Null: a root); Null (and one debug-log line)
  // when max_lights OpenGL lights are already in use.
  static std::shared_ptr<TLight> CreateLight(int type = 1, const EntityRef& parent = nullptr);
  int LightRange(float light_range);                        // above 0; else refused
  int LightColor(float r, float g, float b);                // 0-255
  int LightConeAngles(float inner, float outer);            // full angles, degrees

  // Places and configures this light's OpenGL light for the current camera's view.
  int Update() override;

  // The OpenGL light this light owns, 0-7; -1 when it gives no light.
  int GLIndex() const { return gl_index; }

  // Forgets every light; an OpenGL light left on by one is switched off while a window is open.
  static void ResetClassState();

 protected:
  TLight() = default;
  EntityRef NewOfSameClass() const override;
  void CopyClassFields(TEntity& copy) const override;  // light fields; a free OpenGL light if any
  void FreeClassData() override;                       // leaves light_list, releases its light

 private:
  // The lowest OpenGL light no live light owns, or -1; never above max_lights - 1.
  static int FreeGLIndex();
  // Takes OpenGL light `index` for this light.
  void Claim(int index);

  int32_t gl_index = -1;
  inline static std::array<bool, 8> gl_owned{};  // OpenGL lights owned by a live light
};

using LightRef = std::shared_ptr<TLight>;

}  // namespace tessel
