// Product identity, versions and the update check: version texts and their order, when a check is
// due, the updates page address, the exact SOAP request, and a loopback service that answers,
// faults, floods or stays silent.

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <optional>

#include "analysis/tests/command_answer.h"
#include "app/product_identity.h"
#include "app/settings/profile.h"
#include "app/tests/app_test_support.h"
#include "app/update_check.h"
#include "dialogs/update_dialog.h"
#include "model/settings_block.h"
#include "platform/headless/headless_ui.h"
#include "platform/shell.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>

namespace {

// The version is a parameter so that the cases do not depend on the version of the build. The
// result of the lookup is dereferenced unchecked, so it has to hold a value for each text passed
// here, invalid ones such as "11.2.100" included.
const PRODUCT_INFO running(const char* version) { return *product_info_for("Lumora Dudove", version); }

// One-shot HTTP service on 127.0.0.1: keeps the request it got and answers as told.
class LOOPBACK_SERVICE {
 public:
  // SILENT takes the request and writes nothing back. FLOOD sends a long body that never closes
  // its envelope.
  enum class MODE { ANSWER, FAULT, SILENT, FLOOD };
  // With no port given, Qt listens on a free one, so services cannot collide. The slots capture
  // this, so the object must stay where it was built; the sockets belong to server_ and go with
  // it.
  explicit LOOPBACK_SERVICE(MODE mode) : mode_(mode) {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      QTcpSocket* socket = server_.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { on_data(socket); });
    });
  }
  // Valid only once the constructor is listening, since the port is not known before. The path is
  // the one the test looks for in the request line.
  QUrl endpoint() const {
    return QUrl(
        QString("http://127.0.0.1:%1/WebServices/ProductVersions/QTRProductVersions.asmx").arg(server_.serverPort()));
  }
  // Grows over every connection and is never cleared, so a service is good for one request.
  QByteArray request;

 private:
  // TCP may deliver the request in pieces, so this runs at each arrival and returns until the
  // headers and the whole body are there; only then does it answer.
  void on_data(QTcpSocket* socket) {
    request += socket->readAll();
    const qsizetype header_end = request.indexOf("\r\n\r\n");
    if (header_end < 0) return;
    // Header names are case-insensitive, so the search runs on a lower-case copy; lowering keeps
    // the length, so the offset also fits the original.
    const qsizetype length_at = request.toLower().indexOf("content-length:");
    // 15 is the length of "content-length:". From "Content-Length: 512\r\nHost: " the 12 bytes
    // after it are cut at the carriage return to " 512", trimmed and read as 512. Without the
    // header the body counts as empty.
    const qsizetype length =
        length_at < 0 ? 0 : request.mid(length_at + 15, 12).split('\r').first().trimmed().toLongLong();
    // The 4 is the blank line's "\r\n\r\n". With header_end at 300 and a length of 512 the answer
    // waits for 816 bytes.
    if (request.size() < header_end + 4 + length) return;
    // Body and Envelope are left open here; the ANSWER and FAULT texts close them.
    const QByteArray envelope_start =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
    QByteArray status = "200 OK", body;
    switch (mode_) {
      // Returning without a write leaves the connection open, so the client's own timeout has to
      // end the request.
      case MODE::SILENT: return;
      case MODE::ANSWER:
        body = envelope_start +
               "<GetLatestVersionForResponse xmlns=\"http://www.quenterra.example/WebServices/ProductVersions\">"
               "<GetLatestVersionForResult>12.0.0</GetLatestVersionForResult></GetLatestVersionForResponse>"
               "</soap:Body></soap:Envelope>";
        break;
      case MODE::FAULT:
        // SOAP 1.1 over HTTP sends a fault with status 500, so the client meets an error status
        // and a well-formed body together.
        status = "500 Internal Server Error";
        body = envelope_start +
               "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>no</faultstring></soap:Fault>"
               "</soap:Body></soap:Envelope>";
        break;
      case MODE::FLOOD: body = envelope_start + QByteArray(200 * 1024, ' '); break;
    }
    // Content-Length is taken from the finished body and is what tells the client where it ends,
    // as nothing here closes the socket.
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }

  MODE mode_;
  QTcpServer server_;
};

class UpdateCheck : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The options are global. Plain HTTP has to be let through for the loopback service, and the
    // short timeout keeps the silent case quick.
    update_check_options.allow_plain_http_to_loopback = true;
    update_check_options.timeout_ms = 700;
  }
  // Puts the defaults back, so that a later test does not run with plain HTTP allowed or the short
  // timeout.
  void TearDown() override {
    update_check_options = {};
    ShellTest::TearDown();
  }
};

}  // namespace

TEST(ProductVersions, ParseAndCompare) {
  // Missing parts read as 0 and blanks around the text are dropped. A part of 100 makes the major
  // number 0, which marks the version invalid: "11.2.100" gives {0, 2, 100}.
  struct PARSED {
    const char* text;
    VERSION version;
  } parsed[] = {{"11.2.78", {11, 2, 78}}, {" 12 ", {12, 0, 0}}, {"11.2.100", {0, 2, 100}},
                {"100.0.0", {0, 0, 0}},   {"?", {0, 0, 0}},     {"0.5.1", {0, 5, 1}}};
  for (const PARSED& p : parsed) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(parse_version(p.text), p.version);
  }
  // The result is 1 for a newer version, 0 for none and -1 for the answer "?". Parts compare as
  // numbers, so 11.10.0 is newer than 11.2.78 although it sorts lower as text. A latest version of
  // 100.0.0 is invalid and gives 0, not -1.
  struct NEWER {
    const char* running;
    const char* latest;
    int newer;
  } cases[] = {{"11.2.78", "11.2.78", 0}, {"11.2.78", "11.10.0", 1}, {"11.2.78", "12.0.0", 1},
               {"11.2.78", "100.0.0", 0}, {"11.2.78", "?", -1},      {"11.2.78", "11.2.77", 0},
               {"11.2.100", "1.0.0", 1}};  // an invalid running version is older than any valid one
  for (const NEWER& c : cases) {
    SCOPED_TRACE(std::string(c.running) + " " + c.latest);
    EXPECT_EQ(newer_version_available(running(c.running), c.latest), c.newer);
  }
  EXPECT_EQ(version_full_text({11, 2, 78}), "11.2.78");
  // The short form drops the third part. The registry key in the next test ends in the same
  // "11.2", so versions differing only in that part share a key.
  EXPECT_EQ(version_text({11, 2, 78}), "11.2");
}

TEST(ProductVersions, IdentityAndRegistryKeys) {
  // The lookup ignores case but wants the whole name: "Lumora" alone finds nothing.
  const PRODUCT_ROW* row = find_product("lumora DUDOVE");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->product_id, 6);
  EXPECT_FALSE(find_product("Lumora"));
  const PRODUCT_INFO identity = running("11.2.78");
  EXPECT_EQ(identity.exe_stem, "LumoraDlx");
  EXPECT_EQ(product_version_registry_key(identity), "Software\\Quenterra\\Lumora Dudove\\11.2");
  // An unknown product still gets an identity, with id 0, where find_product finds no row.
  EXPECT_EQ(product_info_for("Other", "1.0.0")->product_id, 0);
  EXPECT_GT(CurrentProductInfo()->major, 0u) << "the build's version is a valid one";
}

// Where no window titles them, the program's message boxes and the automation's version answer carry
// the product's name from the product table, as the window's title does.
TEST(ProductVersions, HeadlessBoxesAndTheVersionAnswerNameTheProduct) {
  const std::string product = CurrentProductInfo()->name;
  ASSERT_EQ(product, "Lumora Dudove");
  ASSERT_EQ(&platform::ui_port(), &platform::headless_ui()) << "no window: the headless port answers";
  MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
  platform::headless_ui().reset();
  show_error_text("x");
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].caption, product);
  platform::headless_ui().reset();
  // Clears what earlier work may have recorded, so that the status checked below belongs to this
  // command.
  last_error_number = 0;
  forget_recorded_error();
  QUOTE_DATA link;
  const COMMAND_ANSWER answer = send_command(link, "GetExeVersion");
  EXPECT_EQ(answer.status, 0);
  // The product's name follows the first ", " of the answer; the 2 skips the comma and the blank.
  EXPECT_EQ(answer.text.substr(answer.text.find(", ") + 2), product + "\n") << answer.text;
}

// Days are plain day numbers and today is passed in, so the clock plays no part. Weekly, a check
// stored at 19993 is 7 days old at 20000 and due, one at 19994 is not; a stored day in the future
// is due at once.
TEST_F(UpdateCheck, DueDays) {
  constexpr int64_t TODAY = 20000;
  struct CASE {
    const char* what;
    std::optional<int32_t> stored;
    int days;
    bool due;
  } cases[] = {{"never checked", std::nullopt, 30, true},  {"stored 0", 0, 30, true},
               {"clock set back", TODAY + 3, 7, true},     {"weekly, 6 days ago", TODAY - 6, 7, false},
               {"weekly, 7 days ago", TODAY - 7, 7, true}, {"monthly, 29 days ago", TODAY - 29, 30, false}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs an empty store, or "never checked" could find a day left behind.
    platform::clear_default_settings_store();
    if (c.stored) write_profile_int(PROFILE_SETTINGS, PROFILE_CHECK_FOR_UPDATE, *c.stored);
    EXPECT_EQ(update_check_due(c.days, PROFILE_CHECK_FOR_UPDATE, TODAY), c.due);
    // Asking has a side effect: a due check stores today, one not due leaves the stored day. A row
    // without a stored day must therefore be due, as the other branch dereferences it.
    EXPECT_EQ(get_profile_int(PROFILE_SETTINGS, PROFILE_CHECK_FOR_UPDATE, 0), c.due ? TODAY : *c.stored);
  }
}

TEST_F(UpdateCheck, UpdatesPageCarriesNameAndVersionInBase64) {
  const PRODUCT_INFO identity = running("11.2.78");
  // The two parameters are the Base64 of "Lumora Dudove" and "11.2.78"; their padding "=" has to
  // be escaped as %3D in a query.
  EXPECT_EQ(update_page_url(identity),
            "https://updates.quenterra.example/Updates/GetUpdates.aspx?p=THVtb3JhIER1ZG92ZQ%3D%3D&v=MTEuMi43OA%3D%3D");
  // The stored setting replaces scheme and host together, while the path and the parameters stay.
  write_profile_string(PROFILE_SETTINGS, PROFILE_UPDATES_PAGE_HOST, "https://mirror.example");
  EXPECT_EQ(update_page_url(identity).rfind("https://mirror.example/Updates/GetUpdates.aspx?p=", 0), 0u);
}

TEST_F(UpdateCheck, OnlyHttpsLeavesTheMachine) {
  EXPECT_TRUE(endpoint_allowed(QUrl("https://services.quenterra.example/x.asmx")));
  EXPECT_TRUE(endpoint_allowed(QUrl("http://127.0.0.1:8080/x.asmx")));
  EXPECT_FALSE(endpoint_allowed(QUrl("http://services.quenterra.example/x.asmx")));
  EXPECT_FALSE(endpoint_allowed(QUrl("file:///etc/passwd")));
  // Loopback gets plain HTTP only through this option, which the fixture switched on; TearDown
  // resets it.
  update_check_options.allow_plain_http_to_loopback = false;
  EXPECT_FALSE(endpoint_allowed(QUrl("http://127.0.0.1:8080/x.asmx")));
  EXPECT_EQ(update_service_endpoint().toString(),
            "https://services.quenterra.example/WebServices/ProductVersions/QTRProductVersions.asmx");
}

TEST_F(UpdateCheck, GoldenRequest) {
  // Compared byte for byte, the closing newline included. The loopback test expects the same bytes
  // at the end of the request.
  EXPECT_EQ(soap_request_body(6).toStdString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
            "<soap:Body><GetLatestVersionFor xmlns=\"http://www.quenterra.example/WebServices/ProductVersions\">"
            "<product>6</product><prodType>0</prodType><userID></userID></GetLatestVersionFor></soap:Body>"
            "</soap:Envelope>\n");
  // The quotes are part of the header's value.
  EXPECT_EQ(soap_action().toStdString(),
            "\"http://www.quenterra.example/WebServices/ProductVersions/GetLatestVersionFor\"");
}

TEST_F(UpdateCheck, LoopbackServiceAnswersFaultsFloodsOrStaysSilent) {
  struct CASE {
    LOOPBACK_SERVICE::MODE mode;
    const char* latest;
  } cases[] = {{LOOPBACK_SERVICE::MODE::ANSWER, "12.0.0"},
               {LOOPBACK_SERVICE::MODE::FAULT, "?"},
               {LOOPBACK_SERVICE::MODE::FLOOD, "?"},
               {LOOPBACK_SERVICE::MODE::SILENT, "?"}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // A new service for each case starts with an empty request and the mode under test.
    LOOPBACK_SERVICE service(c.mode);
    std::optional<std::string> latest;
    int ticks = 0;
    // The ticker fires only while the event loop runs, so its count shows that the request does
    // not block the program.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    request_latest_version(service.endpoint(), 6, [&latest](const std::string& text) { latest = text; });
    EXPECT_FALSE(latest) << "the answer comes later, never inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return latest.has_value(); }, 5000));
    EXPECT_EQ(*latest, c.latest);
    // The limit is 700 + 1500 = 2200 ms. The silent case can meet it only if the client's timeout
    // works, as the wait above would allow 5 seconds.
    EXPECT_LT(clock.elapsed(), update_check_options.timeout_ms + 1500);
    EXPECT_GT(ticks, 0) << "events flow while the request runs";
    // The service saw the request the wire format asks for.
    EXPECT_TRUE(service.request.startsWith("POST /WebServices/ProductVersions/QTRProductVersions.asmx HTTP/1.1"));
    EXPECT_TRUE(service.request.contains(
        "SOAPAction: \"http://www.quenterra.example/WebServices/ProductVersions/GetLatestVersionFor\"\r\n"));
    EXPECT_TRUE(service.request.contains("Content-Type: text/xml; charset=utf-8\r\n"));
    EXPECT_TRUE(service.request.endsWith(soap_request_body(6)));
  }
}

TEST(UpdateAnswer, OnlyTheResultElementOfTheServiceCounts) {
  const std::string ns = "http://www.quenterra.example/WebServices/ProductVersions";
  // Blanks around the version are dropped. An element in another namespace, an empty one or a
  // document cut short gives "?", even where a complete version had already been read.
  struct CASE {
    std::string body;
    const char* latest;
  } cases[] = {
      {"<r xmlns=\"" + ns + "\"><GetLatestVersionForResult> 11.3.1 </GetLatestVersionForResult></r>", "11.3.1"},
      {"<r><GetLatestVersionForResult>11.3.1</GetLatestVersionForResult></r>", "?"},  // another namespace
      {"<r xmlns=\"" + ns + "\"><GetLatestVersionForResult></GetLatestVersionForResult></r>", "?"},
      {"<r xmlns=\"" + ns + "\"><GetLatestVersionForResult>11.3.1", "?"},  // cut short
      {"<Fault/>", "?"},
      {"", "?"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(parse_latest_version_answer(QByteArray::fromStdString(c.body)), c.latest);
  }
}

TEST_F(UpdateCheck, UpdatesPageFallsBackToTheDialogWhenNoBrowserOpens) {
  platform::headless_shell().set_answers(false, true);
  // Starts from a value other than the 1 that the click on Weekly has to store.
  settings_block.word(821) = 0;
  std::string shown_address;
  // Queued before the call because open_updates_page returns only after the dialog has closed; the
  // timer fires in the dialog's own event loop. It reads the address, makes the choice and closes
  // the dialog, without which the test would hang.
  QTimer::singleShot(0, [&shown_address] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<CUpdateDlg*>(w); dialog && dialog->isVisible()) {
        shown_address = dialog->address_label->text().toStdString();
        dialog->interval_group->button(1)->click();  // Weekly
        dialog->reject();                            // Cancel keeps the choice too
      }
  });
  open_updates_page();
  EXPECT_EQ(shown_address, update_page_url(program_identity()));
  EXPECT_EQ(settings_block.word(821), 1);
  ASSERT_FALSE(platform::headless_shell().requests().empty());
  // The address was handed to the shell too, and it is the same one the dialog shows.
  EXPECT_EQ(platform::headless_shell().requests().back().path, shown_address);
  // The shell's answers and the settings are shared by the whole process, so both go back to their
  // defaults.
  platform::headless_shell().reset();
  settings_block.reset_defaults();
}
