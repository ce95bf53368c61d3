// The previews of print files, one static library for the main program and the settings plug-in: the
// builder and its progress dialog, the BMP preview object, the open-file dialog with its preview pane
// and the coloured static text.
#pragma once

#include "mainapp/preview/color_static.h"
#include "mainapp/preview/dialog_open_file_preview.h"
#include "mainapp/preview/dlg_preview_progress.h"
#include "mainapp/preview/preview_builder.h"
#include "mainapp/preview/preview_host.h"
#include "mainapp/preview/show_bmp_object.h"
