// TQuill2D: moving between the platform's 2D layer and the engine's 3D state, and engine text.
//
// Graphics3D leaves the 2D layer's state saved on the OpenGL state stacks. BeginVex2D restores it;
// EndVex2D saves it again and re-enters the engine's state. Calls must alternate: every BeginVex2D
// is followed by an EndVex2D before the next BeginVex2D or the next 3D rendering.
#pragma once

#include <string_view>

namespace tessel {

class TQuill2D {
 public:
  static int BeginVex2D();
  static int EndVex2D();
  // White text at (x, y) pixels of the current viewport, drawn in the engine's state; leaves
  // lighting on, blending and 2D texturing off.
  static int Text(int x, int y, std::string_view text);
};

}  // namespace tessel
