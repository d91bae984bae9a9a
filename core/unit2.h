// The worker and the vertex types, under the names the window code uses.
#pragma once

#include "core/bitmap_proc.h"
#include "core/tnode.h"
