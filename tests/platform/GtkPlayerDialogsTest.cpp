/*
 * Runs the security warning for real and answers it from a timer. RunSecurityWarning returns only
 * once the dialog is answered, so each test arms the timer first; it then fires inside the
 * dialog's own event loop, copies the two label texts into a Responder and sends the response. The
 * assertions afterwards compare the returned code and the copied texts. A last test checks the
 * text measuring on a plain label, without a dialog.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/GtkPlatformWindow.h"
#include "platform/gtk/GtkPlayerDialogs.h"

namespace {

// Answers the warning as a user would, and notes what its two texts showed.
struct Responder {
    gint response = 0;
    std::string path;
    std::string other;
    // Tells the timer to stop, and the test that the texts were really collected.
    bool answered = false;
};

// Recurses through the widget tree, since the labels may sit at any depth. They are found by
// widget name, so renaming them in the dialog would leave the Responder's strings empty.
void CollectLabel(GtkWidget* widget, gpointer user) {
    Responder* r = static_cast<Responder*>(user);
    const char* name = gtk_widget_get_name(widget);
    if (GTK_IS_LABEL(widget) && name) {
        if (std::string(name) == "warning-path") r->path = gtk_label_get_text(GTK_LABEL(widget));
        if (std::string(name) == "warning-other") r->other = gtk_label_get_text(GTK_LABEL(widget));
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), CollectLabel, user);
}

gboolean Answer(gpointer user) {
    Responder* r = static_cast<Responder*>(user);
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
        // The list holds all toplevels of the process, so other windows and dialogs not yet shown
        // are passed over.
        if (!GTK_IS_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
        // The texts are read before responding, because the answer may take the dialog and its
        // labels down.
        CollectLabel(GTK_WIDGET(l->data), r);
        // Closing goes through the window, as a title bar button would, so the dialog's own close
        // handling is covered too.
        if (r->response == GTK_RESPONSE_DELETE_EVENT) gtk_window_close(GTK_WINDOW(l->data));
        else gtk_dialog_response(GTK_DIALOG(l->data), r->response);
        r->answered = true;
    }
    // Only the list cells are freed; the windows in it are not ours.
    g_list_free(windows);
    // With no visible dialog yet, the timer stays armed and tries again after another 20 ms.
    return r->answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST(GtkPlayerDialogs, SecurityWarningAnswersByTheButtonAndShortensItsTexts) {
    if (!GtkPlatformWindow::InitDisplay()) GTEST_SKIP() << "no display";
    const std::string longPath = "/home/user/a/very/deep/folder/of/movies/that/goes/on/and/on/for/a/while/clip.qvx";
    const std::string longHost = "one.two.three.four.five.six.seven.eight.nine.ten.eleven.twelve.example.test";
    struct Case {
        gint response;
        int32_t expected;
    };
    // Closing the window counts as Continue: both expect 1, and only Settings gives 2.
    const Case cases[] = {{GtkPlayerDialogs::kResponseSettings, 2},
                          {GtkPlayerDialogs::kResponseContinue, 1},
                          {GTK_RESPONSE_DELETE_EVENT, 1}};
    for (const Case& c : cases) {
        GtkPlayerDialogs dialogs;
        SecurityWarningRequest request;
        request.caption = "Security";
        request.path = longPath;
        request.other = longHost;
        Responder responder;
        responder.response = c.response;
        g_timeout_add(20, Answer, &responder);
        EXPECT_EQ(dialogs.RunSecurityWarning(nullptr, request), c.expected) << c.response;
        ASSERT_TRUE(responder.answered);
        EXPECT_NE(responder.path, longPath);
        EXPECT_NE(responder.path.find("..."), std::string::npos) << responder.path;
        // A path keeps its file name: the last 9 characters are "/clip.qvx".
        EXPECT_EQ(responder.path.substr(responder.path.size() - 9), "/clip.qvx") << responder.path;
        EXPECT_NE(responder.other, longHost);
        // A host is cut at the front instead, so its last 12 characters, "example.test", stay
        // readable.
        EXPECT_EQ(responder.other.substr(0, 3), "...") << responder.other;
        EXPECT_EQ(responder.other.substr(responder.other.size() - 12), "example.test") << responder.other;
    }
}

TEST(GtkPlayerDialogs, ShortTextsAreShownWhole) {
    if (!GtkPlatformWindow::InitDisplay()) GTEST_SKIP() << "no display";
    GtkPlayerDialogs dialogs;
    SecurityWarningRequest request;
    request.path = "/m/a.qvx";
    request.other = "/tmp/b.txt";
    request.otherIsPath = true;
    Responder responder;
    responder.response = GtkPlayerDialogs::kResponseContinue;
    g_timeout_add(20, Answer, &responder);
    EXPECT_EQ(dialogs.RunSecurityWarning(nullptr, request), 1);
    EXPECT_EQ(responder.path, "/m/a.qvx");
    EXPECT_EQ(responder.other, "/tmp/b.txt");
}

TEST(PangoTextMeasurer, WiderTextsMeasureWiderAndShortenedOnesFit) {
    if (!GtkPlatformWindow::InitDisplay()) GTEST_SKIP() << "no display";
    GtkWidget* label = gtk_label_new("");
    // A new widget has a floating reference. Sinking it makes the test the owner, which the unref
    // at the end balances.
    g_object_ref_sink(label);
    PangoTextMeasurer m;
    EXPECT_FALSE(PangoTextMeasurer().Attach(nullptr));
    ASSERT_TRUE(m.Attach(label));
    EXPECT_GT(m.LineHeight(), 1);
    EXPECT_LT(m.TextWidth("ii"), m.TextWidth("iiiiiiii"));
    const std::string shown =
        m.EllipsizeToWidth("/home/user/movies/of/the/year/clip.qvx", '/', 120, TextMeasurer::EllipsizeMode::Plain);
    // The limit covers the shortened text as a whole, dots included.
    EXPECT_LE(m.TextWidth(shown), 120);
    EXPECT_NE(shown.find("..."), std::string::npos);
    g_object_unref(label);
}

}  // namespace
