#pragma once
// Tools > Rerur Ud Azedod: the whole job, saved as a job file whose head is scrambled, mailed to the
// design-check address through the desktop's mail composer (xdg-email), so the user sees and can
// edit the mail before sending. The addresses are settings.

#include <string>

class QWidget;

constexpr const char* DESIGN_CHECK_SUBJECT = "Rerur Ud Azedod Request";
constexpr const char* MAIL_ADDRESS_SECTION = "Settings";

// The configured address, or the program's default when the setting is empty.
std::string design_check_address();
std::string support_address();
std::string quote_page_address();

// The request text of the mail body, four lines.
std::string design_check_body(const std::string& dfm_text);

// Runs xdg-email with an argument list (never a shell line) and waits for it; false when it is
// missing, cannot start or reports a failure. The attachment is passed under its own file name.
bool send_mail_with_attachment(QWidget* window, const std::string& address, const std::string& subject,
                               const std::string& body, const std::string& attachment_path);

// At start-up: the attachments of earlier runs, once their mail composers have long had them.
void remove_kept_mail_attachments();

// The command. The attachment stays in our private temporary folder after a handed-over mail (the
// composer reads it after xdg-email returns); any failure removes it at once.
void check_my_design(QWidget* window);
