// The e-mail hand-off: a mailto: URL reaches the desktop's handler, and nothing else does.
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include "app_test_support.h"
#include "kit/Roster.h"

namespace {

using namespace app_test;

// QDesktopServices calls the slot by its name, which needs the meta-object, hence Q_OBJECT and the
// .moc included at the end.
class MailHandler : public QObject {
	Q_OBJECT

public:
	QList<QUrl> opened;

public slots:
	void Open(const QUrl& url) { opened.push_back(url); }
};

using Roster = AppTest;

TEST_F(Roster, AMailtoGoesToTheDesktopsMailHandlerOncePerLaunch)
{
	MailHandler handler;
	QDesktopServices::setUrlHandler("mailto", &handler, "Open");
	const char* mail[] = {"mailto:author@example.org"};
	const char* other[] = {"file:///etc/passwd"};
	EXPECT_EQ(be_roster->Launch("text/x-email", 1, mail), B_OK);
	EXPECT_EQ(be_roster->Launch("text/x-email", 1, mail), B_OK);
	// Both arguments must fit: a file URL under the mail type is refused, and so is a mailto under
	// another type.
	EXPECT_NE(be_roster->Launch("text/x-email", 1, other), B_OK);
	EXPECT_NE(be_roster->Launch("text/html", 1, mail), B_OK);
	// Of the four launches only the two accepted ones may arrive, so the list must hold exactly 2.
	EXPECT_TRUE(WaitFor([&] { return handler.opened.size() == 2; }));
	ASSERT_EQ(handler.opened.size(), 2);
	EXPECT_EQ(handler.opened[0], QUrl("mailto:author@example.org"));
	QDesktopServices::unsetUrlHandler("mailto");
}

}  // namespace

#include "window_roster_test.moc"
