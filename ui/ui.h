// The whole window layer in one include, for dialogs and views built on it.
#pragma once

#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/face.h"
#include "ui/frame.h"
#include "ui/image.h"
#include "ui/image_file.h"
#include "ui/input.h"
#include "ui/list_view.h"
#include "ui/menu.h"
#include "ui/services.h"
#include "ui/texts.h"
#include "ui/tracker.h"
#include "ui/types.h"
#include "ui/window.h"
