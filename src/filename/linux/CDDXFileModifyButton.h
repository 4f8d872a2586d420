#pragma once

#include <QPushButton>

class QEvent;

namespace glintwell {

class CGetFilenameControl;

// The "..." button beside a file-name field. A click opens the field's file dialog; its
// tooltip is set up on the first input the button receives.
class CDDXFileModifyButton : public QPushButton {
    Q_OBJECT
public:
    CDDXFileModifyButton();
    ~CDDXFileModifyButton() override;

    void SetFilenameControl(CGetFilenameControl* control) { m_pFilenameControl = control; }
    CGetFilenameControl* GetFilenameControl() const { return m_pFilenameControl; }

    // Runs for each input event of the button before it is handled: sets up the tooltip
    // the first time. Returns true when the event was used up (never, here).
    virtual bool PreTranslateMessage(QEvent* pMessage);

    bool IsTooltipPending() const { return m_bTooltipPending; }

protected:
    bool event(QEvent* e) override;

private:
    void OnClicked();

    CGetFilenameControl* m_pFilenameControl = nullptr; // not owned
    bool m_bTooltipPending = true;
};

} // namespace glintwell
