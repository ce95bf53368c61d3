// The one switch between the two deliverables that carry the previews: the main program, and the
// settings plug-in, whose progress dialog keeps its resource caption and whose open-file dialog does
// not test the selected path before it reads it.
#pragma once

enum class PreviewHost { MainProgram, SettingsPlugin };
