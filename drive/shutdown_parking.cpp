// The parking table and the closing-cleaning selection of the shutdown (shutdown_parking.h).
#include "drive/shutdown_parking.h"

#include <array>
#include <span>

namespace corvane::park {

namespace {

// A row's entry: what it does and when. Conditional entries are resolved against the configuration.
enum class Item : std::uint8_t {
  kSetStatusCleaning,
  kCleanPumpOff,
  kFlashOff,
  kXToZero,
  kZToZero,         // only with lifting mode 1
  kGuardedZToZero,  // lifting mode 1, not layout 1, no moisturiser, not a bottle machine in set-up 2
  kXToFlash,
  kZToFlash,  // only with lifting mode 1
  kPumpParking,
  kPumpFlash,
  // Listed together with the wait after it; both drop out when the head count gives no cleaning
  // selection.
  kClosingCleaning,
  kWaitClosingCleaning,
  kInkStackDown,
  kInkStackUp,
  kWaitInkStack,
  kReposition,
};

// Conditions on a whole entry, tested by Applies before the item is looked at. The two
// flash-switch values are complementary, so one row can hold both variants; kUnprotected means
// uiXProtectPosition is 0.
enum class When : std::uint8_t { kAlways, kFlashSwitchOn, kFlashSwitchOff, kUnprotected };

struct Entry {
  When when;
  Item item;
};

constexpr int kAny = -1;

// The span only views its entries, so the array behind it has to outlive the row; the tables here
// are constants at namespace scope.
struct Row {
  int nInkStackType;  // kAny: any other value
  int nCloseSoftWareActionMode;
  std::span<const Entry> entries;
};

constexpr When A = When::kAlways, On = When::kFlashSwitchOn, Off = When::kFlashSwitchOff,
               Unprotected = When::kUnprotected;

// Ink type 0, mode 1 sets the cleaning status but starts no cleaning, so nothing would ever set status 1
// again: its wait is left out.
constexpr Entry kRow01[] = {
    {A, Item::kSetStatusCleaning}, {A, Item::kCleanPumpOff}, {A, Item::kXToZero}, {A, Item::kZToZero}};
constexpr Entry kRow02[] = {{A, Item::kXToZero}, {A, Item::kZToZero}};
// Modes other than 1 and 2. Without a protect position the carriage first goes to the flash
// position, so the parking pump runs there; otherwise it runs wherever the carriage stands.
constexpr Entry kRow0x[] = {{On, Item::kFlashOff},
                            {Unprotected, Item::kXToFlash},
                            {Unprotected, Item::kZToFlash},
                            {A, Item::kPumpParking},
                            {A, Item::kXToZero},
                            {A, Item::kZToZero}};
// After the cleaning the flash switch splits the row: on, the ink stack goes down, X and Z go to
// zero and the stack comes up again; off, X is only homed. Each stack move is followed by its
// wait, so the carriage does not travel while the stack is still moving, within the wait's time
// limit.
constexpr Entry kRow11[] = {{A, Item::kSetStatusCleaning},   {A, Item::kClosingCleaning},
                            {A, Item::kWaitClosingCleaning}, {On, Item::kInkStackDown},
                            {On, Item::kWaitInkStack},       {On, Item::kXToZero},
                            {On, Item::kGuardedZToZero},     {On, Item::kInkStackUp},
                            {On, Item::kWaitInkStack},       {Off, Item::kReposition}};
constexpr Entry kRow12[] = {{A, Item::kFlashOff},    {A, Item::kInkStackDown},   {A, Item::kWaitInkStack},
                            {A, Item::kXToZero},     {A, Item::kGuardedZToZero}, {A, Item::kInkStackUp},
                            {A, Item::kWaitInkStack}};
// As mode 2, plus the flash-line pump, which runs once X is at zero and before Z moves and the
// stack comes up.
constexpr Entry kRow1x[] = {{A, Item::kFlashOff},   {A, Item::kInkStackDown}, {A, Item::kWaitInkStack},
                            {A, Item::kXToZero},    {A, Item::kPumpFlash},    {A, Item::kGuardedZToZero},
                            {A, Item::kInkStackUp}, {A, Item::kWaitInkStack}};
constexpr Entry kRowx1[] = {{A, Item::kSetStatusCleaning},
                            {A, Item::kClosingCleaning},
                            {A, Item::kWaitClosingCleaning},
                            {A, Item::kReposition}};
constexpr Entry kRowxx[] = {{A, Item::kReposition}};

// Ink-stack types other than 0 and 1 match the kAny rows only; the first row whose mode matches wins.
constexpr Row kParkingTable[] = {
    {0, 1, kRow01}, {0, 2, kRow02},    {0, kAny, kRow0x}, {1, 1, kRow11},
    {1, 2, kRow12}, {1, kAny, kRow1x}, {kAny, 1, kRowx1}, {kAny, kAny, kRowxx},
};
// Layout 1 takes this row whatever the ink-stack type and the closing mode are.
constexpr Entry kLayoutOneRow[] = {{A, Item::kReposition}};

bool Matches(int key, int value) { return key == kAny || key == value; }

// Picks the row by ink-stack type first, then by mode. Type 3 with mode 1 becomes kAny and gets
// kRowx1; type 1 with mode 0 passes the rows for modes 1 and 2 and gets kRow1x.
std::span<const Entry> RowFor(const ParkingInputs& in) {
  if (in.wViewLayout == 1) return kLayoutOneRow;
  const int ink = in.nInkStackType == 0 || in.nInkStackType == 1 ? in.nInkStackType : kAny;
  for (const Row& row : kParkingTable) {
    // Compared exactly, not through Matches: a kAny row must not catch types 0 and 1, which have
    // rows of their own.
    if (row.nInkStackType != ink) continue;
    if (Matches(row.nCloseSoftWareActionMode, in.nCloseSoftWareActionMode)) return row.entries;
  }
  // Not reached while each ink key keeps a final row with mode kAny.
  return {};
}

bool Applies(When when, const ParkingInputs& in) {
  switch (when) {
    case When::kAlways:
      return true;
    case When::kFlashSwitchOn:
      return in.bflashSwitch != 0;
    case When::kFlashSwitchOff:
      return in.bflashSwitch == 0;
    case When::kUnprotected:
      return in.uiXProtectPosition == 0;
  }
  return false;
}

// The second set-up of a bottle machine is mode value 1, as the modes count from 0. ParkingSteps
// has already ruled out the moisturiser and layout 1 by the time it asks; the tests keep the rule
// complete in one place.
bool GuardedZ(const ParkingInputs& in) {
  const bool bottleSecondSetUp = IsBottleMachine(in.nSpecialPrinterType) && in.nCurSpecialPrinterMode == 1;
  return in.nLiftingMode == 1 && in.wViewLayout != 1 && in.bNozzleMoisturizerCtrlShowEnable == 0 &&
         !bottleSecondSetUp;
}

}  // namespace

// Copies the values out, so the steps are worked out from one snapshot even if the configuration
// changes afterwards.
ParkingInputs ParkingInputs::From(const __POC_PRINT_PARAM& p) {
  ParkingInputs in;
  in.nInkStackType = p.nInkStackType;
  in.nCloseSoftWareActionMode = p.nCloseSoftWareActionMode;
  in.bflashSwitch = p.bflashSwitch;
  in.uiXProtectPosition = p.uiXProtectPosition;
  in.uiFlashPoPosition = p.uiFlashPoPosition;
  in.dbZFlashPosition = p.dbZFlashPosition;
  in.nLiftingMode = p.nLiftingMode;
  in.wViewLayout = p.stVersionManagerParam.wViewLayout;
  in.bNozzleMoisturizerCtrlShowEnable = p.bNozzleMoisturizerCtrlShowEnable;
  in.nSpecialPrinterType = p.nSpecialPrinterType;
  in.nCurSpecialPrinterMode = p.stSignalPrintParam9.nCurSpecialPrinterMode;
  in.wUsableHeadNumber = p.wUsableHeadNumber;
  in.nEpson4HSelectMode = p.nEpson4HSelectMode;
  in.uiMaxDistanceOfInkstackMove = p.uiMaxDistanceOfInkstackMove;
  in.uiInkstackMoveUpProtectHead = p.uiInkstackMoveUpProtectHead;
  return in;
}

// The head count must match a row exactly. 16 heads give 0 in mode 1, 1 in mode 2 and 2 in any
// other mode; 12 heads give none. 0 is a real selection, so callers test for presence, not for
// zero.
std::optional<int> ClosingCleaningSelection(std::uint16_t wUsableHeadNumber,
                                            std::int32_t nEpson4HSelectMode) {
  struct SelectionRow {
    std::uint16_t heads;
    int mode1, mode2, other;
  };
  static constexpr std::array<SelectionRow, 4> kTable = {{
      {8, 0, 1, 0},
      {16, 0, 1, 2},
      {24, 5, 5, 5},
      {32, 5, 5, 5},
  }};
  for (const SelectionRow& row : kTable) {
    if (row.heads != wUsableHeadNumber) continue;
    return nEpson4HSelectMode == 1 ? row.mode1 : nEpson4HSelectMode == 2 ? row.mode2 : row.other;
  }
  return std::nullopt;
}

// Turns the row into concrete steps, dropping entries whose condition fails. Ink type 0, mode 3,
// flash switch on, no protect position and lifting mode 1 give: flash off, X and Z to the flash
// position, parking pump, X to 0, Z to 0. With lifting mode 0 both Z moves vanish.
std::vector<Step> ParkingSteps(const ParkingInputs& in) {
  std::vector<Step> steps;
  if (in.bNozzleMoisturizerCtrlShowEnable != 0) return steps;
  // Looked up once, so the cleaning and its wait are always kept or dropped together.
  const std::optional<int> selection = ClosingCleaningSelection(in.wUsableHeadNumber, in.nEpson4HSelectMode);
  for (const Entry& e : RowFor(in)) {
    if (!Applies(e.when, in)) continue;
    switch (e.item) {
      case Item::kSetStatusCleaning:
        steps.push_back({Action::kSetStatusCleaning});
        break;
      case Item::kCleanPumpOff:
        steps.push_back({Action::kCleanPumpOff});
        break;
      case Item::kFlashOff:
        steps.push_back({Action::kFlashOff});
        break;
      case Item::kXToZero:
        steps.push_back({Action::kMoveX, 0});
        break;
      case Item::kZToZero:
        if (in.nLiftingMode == 1) steps.push_back({Action::kMoveZ, 0});
        break;
      case Item::kGuardedZToZero:
        if (GuardedZ(in)) steps.push_back({Action::kMoveZ, 0});
        break;
      case Item::kXToFlash:
        // The cast is required: brace initialisation refuses an implicit conversion from a
        // non-constant integer to double. A 32-bit value fits a double exactly.
        steps.push_back({Action::kMoveX, static_cast<double>(in.uiFlashPoPosition)});
        break;
      case Item::kZToFlash:
        if (in.nLiftingMode == 1) steps.push_back({Action::kMoveZ, in.dbZFlashPosition});
        break;
      case Item::kPumpParking:
        steps.push_back({Action::kPump, 0});
        break;
      case Item::kPumpFlash:
        steps.push_back({Action::kPump, 1});
        break;
      // A head count outside the selection table starts no cleaning, so there is nothing to wait for.
      case Item::kClosingCleaning:
        if (selection) steps.push_back({Action::kClosingCleaning, static_cast<double>(*selection)});
        break;
      case Item::kWaitClosingCleaning:
        if (selection) steps.push_back({Action::kWaitClosingCleaning});
        break;
      case Item::kInkStackDown:
        steps.push_back({Action::kInkStackDown, static_cast<double>(in.uiMaxDistanceOfInkstackMove)});
        break;
      case Item::kInkStackUp:
        steps.push_back({Action::kInkStackUp, static_cast<double>(in.uiInkstackMoveUpProtectHead)});
        break;
      case Item::kWaitInkStack:
        steps.push_back({Action::kWaitInkStack});
        break;
      case Item::kReposition:
        steps.push_back({Action::kReposition});
        break;
    }
  }
  return steps;
}

}  // namespace corvane::park
