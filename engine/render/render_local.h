// Helpers shared inside engine/render; not for other modules.
#pragma once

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

}  // namespace tessel::render_detail
