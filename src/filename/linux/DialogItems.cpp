/*
 * Gives widgets item numbers by storing each as a dynamic property, and finds a dialog's item by
 * comparing that property on its direct children.
 */
#include "DialogItems.h"

#include <QVariant>
#include <QWidget>

namespace glintwell {
namespace {

constexpr char kItemIdProperty[] = "glintwellDialogItemId";

} // namespace

void SetDlgCtrlID(QWidget* widget, int id) {
    if (widget != nullptr)
        widget->setProperty(kItemIdProperty, id);
}

int GetDlgCtrlID(const QWidget* widget) {
    if (widget == nullptr)
        return 0;
    bool ok = false;
    const int id = widget->property(kItemIdProperty).toInt(&ok);
    // A widget without a number has an invalid property, which fails the conversion and gives 0.
    // Looking up item 0 therefore finds the first child that has no number.
    return ok ? id : 0;
}

QWidget* GetDlgItem(const QWidget* dialog, int id) {
    if (dialog == nullptr)
        return nullptr;
    const auto children = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (GetDlgCtrlID(child) == id)
            return child;
    }
    return nullptr;
}

} // namespace glintwell
