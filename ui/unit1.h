// The main window under the unit name the rest of the system knows it by.
#pragma once

#include "ui/frm_main.h"
