#pragma once

#include <QPushButton>

namespace glintwell {

// The "..." button after a file-name field: a click opens the field's file dialog; its
// tooltip says "Browse...".
class CDDXFileModifyButton : public QPushButton {
    Q_OBJECT
public:
    CDDXFileModifyButton(const QString& caption, const QString& tooltip, QWidget* parent);
    ~CDDXFileModifyButton() override;
};

} // namespace glintwell
