// The update check over the ProductVersions web service.
#include "app/update_check.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

#include "app/app_state.h"
#include "app/main_frame.h"
#include "app/product_identity.h"
#include "app/settings/profile.h"
#include "dialogs/update_dialog.h"
#include "model/settings_block.h"
#include "platform/shell.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/progress_dialog.h"

// Read anew by every request and endpoint check, so a change made here acts from the next check on
// and leaves a running request alone.
UPDATE_CHECK_OPTIONS update_check_options;

namespace {

// An answer can arrive when there is no main frame; the command is then dropped.
void post_to_frame(int id) {
  if (CMainFrame* frame = main_frame()) frame->post_frame_command(id);
}

// The request body, the SOAPAction header and the search for the result all use this one text. It
// is compared character by character, so a change must suit all three.
constexpr const char* SERVICE_NAMESPACE = "http://www.quenterra.example/WebServices/ProductVersions";
// This is appended directly to the configured host text, which therefore has to bring the scheme
// and should not end in a slash.
constexpr const char* SERVICE_PATH = "/WebServices/ProductVersions/QTRProductVersions.asmx";
constexpr const char* SOAP_ENVELOPE_NAMESPACE = "http://schemas.xmlsoap.org/soap/envelope/";
// An answer is one short version text; anything this large is not one.
constexpr qint64 LARGEST_ANSWER = 64 * 1024;
constexpr uint16_t SB_UPDATE_INTERVAL = 821;
enum : int32_t { INTERVAL_MONTHLY = 0, INTERVAL_WEEKLY = 1, INTERVAL_NEVER = 2 };
constexpr int SOFTWARE_UPDATES_PAGE = 33759;
constexpr const char* APPLICATION_NAME = "Lumora Dudove";

// The application object owns the manager and deletes it with itself. The QPointer then turns
// null, so a later application object in the same process gets a new manager instead of a dangling
// one.
QNetworkAccessManager& network() {
  static QPointer<QNetworkAccessManager> manager;
  if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
  return *manager;
}

// No name lookup takes place: a host name other than localhost gives a null QHostAddress and
// counts as remote, even if it would resolve to this machine.
bool is_loopback(const QUrl& url) {
  const QHostAddress address(url.host());
  return url.host() == "localhost" || (!address.isNull() && address.isLoopback());
}

}  // namespace

QByteArray soap_request_body(int32_t product_id) {
  QByteArray body;
  QXmlStreamWriter xml(&body);
  xml.writeStartDocument();
  // Namespaces written ahead of the first element are declared on that element, here Envelope, so
  // Envelope and Body get the soap prefix.
  xml.writeNamespace(SOAP_ENVELOPE_NAMESPACE, "soap");
  xml.writeNamespace("http://www.w3.org/2001/XMLSchema-instance", "xsi");
  xml.writeNamespace("http://www.w3.org/2001/XMLSchema", "xsd");
  xml.writeStartElement(SOAP_ENVELOPE_NAMESPACE, "Envelope");
  xml.writeStartElement(SOAP_ENVELOPE_NAMESPACE, "Body");
  // The operation's element declares the service namespace as the default its children inherit.
  xml.writeStartElement("GetLatestVersionFor");
  xml.writeDefaultNamespace(SERVICE_NAMESPACE);
  xml.writeTextElement("product", QString::number(product_id));
  xml.writeTextElement("prodType", "0");
  xml.writeTextElement("userID", QString());
  // Closes the three elements still open: the operation, Body and Envelope.
  xml.writeEndDocument();
  return body;
}

QByteArray soap_action() { return QByteArray("\"") + SERVICE_NAMESPACE + "/GetLatestVersionFor\""; }

// Reads to the end of the document even after the result was found, so that a fault or an XML
// error further on still turns the answer into "?". If the result element occurs twice, the last
// one counts.
std::string parse_latest_version_answer(const QByteArray& body) {
  if (body.size() > LARGEST_ANSWER) return "?";
  QXmlStreamReader xml(body);
  std::string result;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    // Matched by local name alone, so a fault is recognised whatever its namespace or prefix.
    if (xml.name() == QLatin1String("Fault")) return "?";
    if (xml.name() == QLatin1String("GetLatestVersionForResult") &&
        xml.namespaceUri() == QLatin1String(SERVICE_NAMESPACE))
      result = xml.readElementText().trimmed().toStdString();
  }
  // A result of blanks only is empty after trimming and ends here too, as does a result with child
  // elements, which readElementText reports as an error.
  if (xml.hasError() || result.empty()) return "?";
  return result;
}

// The setting is read at each call, so a changed host takes effect at the next check without a
// restart.
QUrl update_service_endpoint() {
  const std::string host =
      get_profile_string(PROFILE_SETTINGS, PROFILE_UPDATE_SERVICE_HOST, DEFAULT_UPDATE_SERVICE_HOST);
  return QUrl(QString::fromStdString(host + SERVICE_PATH));
}

bool endpoint_allowed(const QUrl& endpoint) {
  // An empty host text would leave only the path, which is a valid relative URL; the host test
  // refuses it.
  if (!endpoint.isValid() || endpoint.host().isEmpty()) return false;
  if (endpoint.scheme() == "https") return true;
  return endpoint.scheme() == "http" && update_check_options.allow_plain_http_to_loopback && is_loopback(endpoint);
}

bool is_online() {
  // The instance is null until a backend has been loaded, so the first call loads one and later
  // calls reuse it. Without a backend nothing is known and the request is tried.
  if (!QNetworkInformation::instance() &&
      !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
    return true;
  const QNetworkInformation* info = QNetworkInformation::instance();
  return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

// Returns at once; the answer comes through the reply's finished signal, which also follows a
// timeout or an abort. Every outcome therefore reaches done by the same path, failures as "?".
void request_latest_version(const QUrl& endpoint, int32_t product_id, std::function<void(const std::string&)> done) {
  QNetworkRequest request(endpoint);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8");
  request.setRawHeader("SOAPAction", soap_action());
  request.setRawHeader("Accept", "text/xml");
  request.setTransferTimeout(update_check_options.timeout_ms);
  // Never follow a redirect off https.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network().post(request, soap_request_body(product_id));
  // A reply that grows past any real answer is cut off rather than buffered.
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    // The abort emits finished with an error, so done still gets its "?".
    if (received > LARGEST_ANSWER) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
    // The reply is still emitting its signal and its connection holds this lambda with done, so it
    // may only be deleted later, from the event loop.
    reply->deleteLater();
    const bool ok = reply->error() == QNetworkReply::NoError;
    // One byte more than the limit is read so that the parser can tell an oversized answer from
    // one that just fits: 65536 bytes are parsed, 65537 give "?".
    done(ok ? parse_latest_version_answer(reply->read(LARGEST_ANSWER + 1)) : std::string("?"));
  });
}

// When refused, done runs before this function returns; otherwise it runs later from the event
// loop. Callers must be ready for both orders.
void GetLatestVersion(int32_t product_id, std::function<void(const std::string&)> done) {
  const QUrl endpoint = update_service_endpoint();
  if (!is_online() || !endpoint_allowed(endpoint)) {
    done("?");
    return;
  }
  request_latest_version(endpoint, product_id, std::move(done));
}

const PRODUCT_INFO& program_identity() {
  static const std::unique_ptr<PRODUCT_INFO> identity = CurrentProductInfo();
  return *identity;
}

void check_for_update_at_startup() {
  // Any value but monthly means 7 days here; "never" was already sorted out before queueing.
  const int days = settings_block.word(SB_UPDATE_INTERVAL) != INTERVAL_MONTHLY ? 7 : 30;
  if (!update_check_due(days, PROFILE_CHECK_FOR_UPDATE)) return;
  GetLatestVersion(program_identity().product_id, [](const std::string& latest) {
    // Only a newer version shows itself at start-up; an equal one or a failed check passes
    // silently.
    if (newer_version_available(program_identity(), latest) == 1) post_to_frame(SOFTWARE_UPDATES_PAGE);
  });
}

void queue_update_check_at_startup() {
  // Nothing goes out on its own until the user has named the service.
  if (settings_block.word(SB_UPDATE_INTERVAL) == INTERVAL_NEVER) return;
  // The default passed is empty, unlike in update_service_endpoint, so that the built-in host does
  // not count as the user's choice.
  if (get_profile_string(PROFILE_SETTINGS, PROFILE_UPDATE_SERVICE_HOST, "").empty()) return;
  idle_queue.push_back(check_for_update_at_startup);
}

void check_for_updates_now() {
  // The day is stored before the answer is known, so a check that fails is recorded as well.
  write_profile_int(PROFILE_SETTINGS, PROFILE_CHECK_FOR_UPDATE, static_cast<int32_t>(today_day_number()));
  // The user waits for this answer; events keep flowing meanwhile.
  begin_wait_cursor();
  // The wait cursor had to begin before this call, because done may run inside it; done runs once
  // and ends the cursor once.
  GetLatestVersion(program_identity().product_id, [](const std::string& latest) {
    // Ended first, so that the messages below do not appear under the wait cursor.
    end_wait_cursor();
    switch (newer_version_available(program_identity(), latest)) {
      case 1: post_to_frame(SOFTWARE_UPDATES_PAGE); break;
      case 0: show_message("You are running the latest version of the software.\nPlease check back soon."); break;
      default:
        show_error("Could not determine the latest version available.\nPlease contact Quenterra technical support");
    }
  });
}

// The dialog is the fallback for when the shell cannot open the page. The interval it returns goes
// straight into the settings block, where the next start-up check reads it.
void open_updates_page() {
  const std::string url = update_page_url(program_identity());
  if (platform::shell_port().open(url)) return;
  int32_t& interval = settings_block.word(SB_UPDATE_INTERVAL);
  interval = run_update_dialog(std::string("Software updates for ") + APPLICATION_NAME, url, interval);
}

void add_update_commands(const ADD_COMMAND& add) {
  add(ID_HELP_CHECK_UPDATES, [] { check_for_updates_now(); }, {});
  // Also the command that both checks post when a newer version exists, so it must be registered
  // for their result to open the page.
  add(SOFTWARE_UPDATES_PAGE, [] { open_updates_page(); }, {});
}
