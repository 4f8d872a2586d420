#pragma once

namespace glintwell {

// The application: names the settings store after the organisation and the program file,
// then runs the main dialog modally; the program ends when the dialog closes.
class CQVGlintwellApp {
public:
    CQVGlintwellApp();
    virtual ~CQVGlintwellApp();
    CQVGlintwellApp(const CQVGlintwellApp&) = delete;
    CQVGlintwellApp& operator=(const CQVGlintwellApp&) = delete;

    // Needs the QApplication. Returns false always: there is nothing to run afterwards.
    virtual bool InitInstance();

    // Names the settings store: organisation "Quorvale L.L.C.", application = the program
    // file's name without its extension.
    static void SetRegistryKey();
};

} // namespace glintwell
