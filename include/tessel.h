// Tessel: a real-time 3D scene engine. The one header a program includes.
//
//   #include <tessel.h>
//   using namespace tessel;
#pragma once

#include "engine/commands/anim_commands.h"
#include "engine/commands/collision_commands.h"
#include "engine/commands/debug_commands.h"
#include "engine/commands/geometry_commands.h"
#include "engine/commands/math_commands.h"
#include "engine/commands/render_commands.h"
#include "engine/commands/scene_commands.h"
#include "engine/math/math.h"
#include "engine/render/hardware_info.h"
#include "engine/render/quill2d.h"
#include "engine/scene/global.h"
#include "engine/scene/object_list.h"
#include "platform/platform.h"
