// The adapters of the Qt face, one per control kind (see ui/qt/adapter.h), each defined in the file
// of its name in this folder.
#pragma once

#include "ui/qt/adapter.h"

namespace ui::qt {

const Adapter& LabelAdapter();        // statics: QLabel
const Adapter& GroupAdapter();        // group boxes: QGroupBox
const Adapter& PushButtonAdapter();   // buttons: QPushButton
const Adapter& CheckBoxAdapter();     // check boxes: QCheckBox
const Adapter& RadioButtonAdapter();  // radio buttons: QRadioButton, not auto-exclusive
const Adapter& EditAdapter();         // edits: QLineEdit, or QPlainTextEdit when multi-line
const Adapter& ComboAdapter();        // combo and drop lists: QComboBox
const Adapter& ListBoxAdapter();      // list boxes: QListWidget
const Adapter& ReportListAdapter();   // report lists: QTreeWidget
const Adapter& TabAdapter();          // tab controls: a QTabBar over a page frame
const Adapter& SliderAdapter();       // sliders: QSlider
const Adapter& SpinAdapter();         // up-down controls: two arrow buttons
const Adapter& ProgressAdapter();     // progress bars: QProgressBar
const Adapter& CommandBarAdapter();   // the command bar: category tabs over panels of tool buttons
const Adapter& StatusBarAdapter();    // the status bar: a row of pane widgets

// The one instance of an adapter class (adapters are stateless).
template <typename A>
const Adapter& The() {
  static const A adapter;
  return adapter;
}

}  // namespace ui::qt
