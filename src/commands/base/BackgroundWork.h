#pragma once
// The numbers of the progress dialog behind which commands run long work
// (CadCommandEx::runWithProgress).

namespace backgroundwork {

// One above the highest value ever shown, so the dialog never reaches its end and resets or closes
// itself; it is closed explicitly.
constexpr int kDialogMaximum = 1001;
// The dialog follows the progress at most this often, however often the work reports.
constexpr int kTickMs = 50;

// The dialog's value for a progress fraction: the whole part of 1000 x fraction, 1000 from 1 up,
// 0 for anything below 0 or not a number.
int dialogValue(double fraction);

} // namespace backgroundwork
