#pragma once

class QWidget;

namespace glintwell {

// Dialog item identifiers: each control of a dialog carries the number by which the
// dialog's code finds it, as a property of the widget.

// Gives `widget` the item identifier `id`.
void SetDlgCtrlID(QWidget* widget, int id);

// The item identifier of `widget`; 0 when it has none.
int GetDlgCtrlID(const QWidget* widget);

// The first direct child of `dialog` (in creation order) with the identifier `id`, or null.
QWidget* GetDlgItem(const QWidget* dialog, int id);

} // namespace glintwell
