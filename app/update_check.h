#pragma once
// The update check: asks the maker's ProductVersions web service (SOAP 1.1 over https) for the
// newest published version, compares it with the running one and, when newer, opens the software
// updates page. The call is asynchronous with a 5 s limit; whatever goes wrong gives "?".

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>

#include "app/edit_dialog_commands.h"

struct PRODUCT_INFO;

// The request body of GetLatestVersionFor (product id, prodType 0, empty userID).
QByteArray soap_request_body(int32_t product_id);
// The SOAPAction header's value, quoted.
QByteArray soap_action();
// The newest version text of an answer; "?" for a fault, a malformed or oversized answer, or none.
std::string parse_latest_version_answer(const QByteArray& body);

// The ProductVersions endpoint from the settings.
QUrl update_service_endpoint();
// Only https goes out; plain http is taken for loopback addresses when allowed (the tests' own
// server), never otherwise.
bool endpoint_allowed(const QUrl& endpoint);
struct UPDATE_CHECK_OPTIONS {
  int timeout_ms = 5000;
  bool allow_plain_http_to_loopback = false;
};
extern UPDATE_CHECK_OPTIONS update_check_options;

// False only when the system says it is offline; an unknown state is worth a try.
bool is_online();

// Asks the endpoint; done gets the newest version text or "?" once, later, on this thread.
void request_latest_version(const QUrl& endpoint, int32_t product_id, std::function<void(const std::string&)> done);
// The same with the configured endpoint, "?" at once when offline or not allowed.
void GetLatestVersion(int32_t product_id, std::function<void(const std::string&)> done);

// The running program's identity (built once).
const PRODUCT_INFO& program_identity();

// The idle-queue callback of the start-up: when due and newer, posts the updates page command.
void check_for_update_at_startup();
// Queues it unless the interval is "never" or no service address was configured by the user.
void queue_update_check_at_startup();

// Help > Check For Updates... and the software updates page command.
void add_update_commands(const ADD_COMMAND& add);
void check_for_updates_now();
void open_updates_page();
