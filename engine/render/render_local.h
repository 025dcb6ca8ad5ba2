// Helpers shared inside engine/render; not for other modules.
#pragma once

#include <vector>

namespace tessel {
class TMesh;
}

namespace tessel::render_detail {

// Pushes every attribute and client attribute, then the model-view, projection, texture and
// (where the driver has one) colour matrices; the last of those modes stays current.
void PushLayerState();
// The reverse of PushLayerState.
void PopLayerState();
// True while the 2D layer's state is saved on the stacks (the engine's 3D state is current).
bool LayerStateSaved();
// Light model, depth clearing and comparison, perspective hint and alpha test of the 3D state.
void SetFixedState();
// Drops the names of the OpenGL objects drawing made for itself: a new context has none of them.
void ForgetContextObjects();

// What the camera whose render list is being drawn tells the meshes: its six frustum planes in the
// frame the meshes' matrices map into (OpenGL's world frame, z negated), and whether any OpenGL
// light is on. With planes, a buffered surface leaves out the runs of triangles wholly outside the
// view; without (outside a camera's list) every surface is drawn whole.
struct DrawView {
  const float (*planes)[4] = nullptr;
  bool lights_on = true;
};
void SetDrawView(const DrawView& view);
// Draws a camera's ordered list, inside SetDrawView: as TMesh::Update one by one, except that
// copies next to each other that draw alike are drawn together.
void DrawList(const std::vector<TMesh*>& list);

}  // namespace tessel::render_detail
