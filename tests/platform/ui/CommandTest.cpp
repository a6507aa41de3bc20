/*
 * Tests command routing: a Route builds a chain from view to doc to frame, with the application
 * target set globally. Its handlers either record into `ran` or read `playing`. Dispatching an id
 * walks the chain until a target handles it. Querying an id fills a CCmdUI from the update handler
 * found the same way. The Qt bindings (menu, tool bar, shortcut, send and post) are checked to
 * refuse a command whose update handler disables it, and a handler that throws is checked to be
 * reported once through the failure hook and one message box.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <stdexcept>

#include "platform/ui/Command.h"
#include "platform/ui/UiServices.h"
#include "resources/CommandIds.h"
#include "tests/support/TestSupport.h"

namespace {

// view -> document -> frame, with the application asked last.
struct Route {
    CCmdTarget view, doc, frame, app;
    // Each handler run as (which target, id), in call order; the tests compare it entry by entry
    // against an expected sequence.
    std::vector<std::pair<const char*, UINT>> ran;
    // Read by the update handlers each time they are queried, so flipping it changes enable and
    // check state without registering anything again.
    bool playing = false;

    Route() {
        view.SetNextCommandTarget(&doc);
        doc.SetNextCommandTarget(&frame);
        // The application is reached through this global setting, not through frame's next link;
        // the destructor clears it again so a later dispatch cannot reach this object once it is
        // gone.
        SetApplicationCommandTarget(&app);
        // Play: handled by the view, enabled only while not playing.
        view.OnCommand(ID_PLAY, [this](UINT id) { ran.emplace_back("view", id); });
        // Play is disabled while playing; the Qt route test relies on this to show that every
        // route refuses a disabled command.
        view.OnUpdateCommand(ID_PLAY, [this](CCmdUI& ui) { ui.Enable(!playing); });
        // Output switch: handled and ticked by the document.
        doc.OnCommand(ID_OUTPUT_AVI, [this](UINT id) { ran.emplace_back("doc", id); });
        // The check state is 1 while playing and 0 otherwise.
        doc.OnUpdateCommand(ID_OUTPUT_AVI, [this](CCmdUI& ui) { ui.SetCheck(playing ? 1 : 0); });
        // Zoom range in the view, radio on 32773.
        view.OnCommandRange(ID_ZOOM_25, ID_ZOOM_400,
                            [this](UINT id) { ran.emplace_back("zoom", id); });
        // Every id in the zoom range shows as a radio item, ticked only for ID_ZOOM_100:
        // ID_ZOOM_100 reads m_nCheck 1 and ID_ZOOM_150 reads 0.
        view.OnUpdateCommandRange(ID_ZOOM_25, ID_ZOOM_400,
                                  [](CCmdUI& ui) { ui.SetRadio(ui.m_nID == ID_ZOOM_100); });
        // Only frame handles this id, so a dispatch starting at the view must pass doc to reach
        // it.
        frame.OnCommand(ID_VIEW_APPLOOK_WIN_2000,
                        [this](UINT id) { ran.emplace_back("frame", id); });
        app.OnCommand(ID_APP_ABOUT, [this](UINT id) { ran.emplace_back("app", id); });
    }
    ~Route() { SetApplicationCommandTarget(nullptr); }
    // The bindings receive the route's starting target through this callable rather than as a
    // fixed pointer.
    CommandStart Start() {
        return [this] { return &view; };
    }
};

// Runs a nested event loop for ms milliseconds so that timers, such as the tool bar's refresh, and
// posted events are delivered.
void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

TEST(CommandRouting, FindsHandlersAlongTheRouteAndEndsAtTheApplication) {
    Route r;
    // Not handled by the view, so the dispatch passes on to doc.
    EXPECT_TRUE(DispatchCommand(r.view, ID_OUTPUT_AVI));
    EXPECT_TRUE(DispatchCommand(r.view, ID_VIEW_APPLOOK_WIN_2000));
    EXPECT_TRUE(DispatchCommand(r.view, ID_ZOOM_200));
    // Starting at doc skips the view; nothing in doc or frame handles it, so the application does.
    EXPECT_TRUE(DispatchCommand(r.doc, ID_APP_ABOUT));  // a route that starts further on
    // Returns false and records nothing, which is why `ran` ends with exactly four entries.
    EXPECT_FALSE(DispatchCommand(r.view, 12345));       // nobody handles it
    const std::vector<std::pair<const char*, UINT>> expected = {{"doc", ID_OUTPUT_AVI},
                                                                {"frame", ID_VIEW_APPLOOK_WIN_2000},
                                                                {"zoom", ID_ZOOM_200},
                                                                {"app", ID_APP_ABOUT}};
    // Asserted rather than expected so the loop below never indexes past the end of `ran`.
    ASSERT_EQ(r.ran.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_STREQ(r.ran[i].first, expected[i].first);
        EXPECT_EQ(r.ran[i].second, expected[i].second);
    }
}

TEST(CommandRouting, UpdateHandlersEnableTickAndSetRadio) {
    Route r;
    EXPECT_TRUE(QueryCommand(r.view, ID_PLAY).m_bEnabled);
    EXPECT_EQ(QueryCommand(r.view, ID_OUTPUT_AVI).m_nCheck, 0);
    // The same handlers are queried again and now read the changed flag.
    r.playing = true;
    EXPECT_FALSE(QueryCommand(r.view, ID_PLAY).m_bEnabled);
    EXPECT_EQ(QueryCommand(r.view, ID_OUTPUT_AVI).m_nCheck, 1);
    const CCmdUI radio = QueryCommand(r.view, ID_ZOOM_100);
    EXPECT_TRUE(radio.m_bRadio);
    EXPECT_EQ(radio.m_nCheck, 1);
    EXPECT_EQ(QueryCommand(r.view, ID_ZOOM_150).m_nCheck, 0);
    // A command nobody handles shows disabled.
    EXPECT_FALSE(QueryCommand(r.view, 12345).m_bEnabled);
}

// Neither target has a handler and each names the other as next, so routing must stop after one
// round instead of looping forever.
TEST(CommandRouting, CircularRouteEnds) {
    CCmdTarget a, b;
    a.SetNextCommandTarget(&b);
    b.SetNextCommandTarget(&a);
    EXPECT_FALSE(DispatchCommand(a, 1));
}

TEST(CommandRouting, EveryQtRouteRefusesADisabledCommand) {
    Route r;
    r.playing = true;  // Play is disabled
    QWidget window;
    window.resize(200, 100);

    // Menu: refreshed when shown, chosen item dispatched.
    QMenu menu(&window);
    QAction* play = MakeCommandAction(&menu, ID_PLAY, L"Play");
    QAction* avi = MakeCommandAction(&menu, ID_OUTPUT_AVI, L"Output AVI");
    menu.addAction(play);
    menu.addAction(avi);
    // Per the test's comments, the menu's items are refreshed when it is shown and the chosen item
    // is dispatched.
    BindCommandMenu(&menu, r.Start());
    menu.popup(QPoint(0, 0));
    EXPECT_FALSE(play->isEnabled());
    EXPECT_TRUE(avi->isChecked());
    // Emitting the signal directly ignores the action's disabled state, so only the binding's own
    // check can refuse Play here.
    emit menu.triggered(play);  // as if chosen anyway
    emit menu.triggered(avi);
    menu.hide();

    // Tool bar: refreshed on its idle timer; a pressed button is dispatched.
    QToolBar bar(&window);
    QAction* barPlay = MakeCommandAction(&bar, ID_PLAY, L"Play");
    bar.addAction(barPlay);
    // Refreshes every 20 ms, so the 80 ms spin below covers several refreshes.
    BindCommandToolBar(&bar, r.Start(), 20);
    Spin(80);
    EXPECT_FALSE(barPlay->isEnabled());
    emit bar.actionTriggered(barPlay);

    // Accelerator key.
    BindCommandKey(&window, QKeySequence(Qt::CTRL | Qt::Key_P), ID_PLAY, r.Start());
    for (QShortcut* s : window.findChildren<QShortcut*>()) emit s->activated();

    // Sent by a child window, and posted.
    EXPECT_FALSE(SendCommand(r.view, ID_PLAY));
    PostCommand(&window, r.view, ID_PLAY);
    Spin(10);

    // Play was refused on all five routes, so the only run recorded is the AVI switch that doc
    // handled.
    ASSERT_EQ(r.ran.size(), 1u);
    EXPECT_STREQ(r.ran[0].first, "doc");

    // Once enabled, the same routes run it.
    r.playing = false;
    r.ran.clear();
    emit menu.triggered(play);
    emit bar.actionTriggered(barPlay);
    for (QShortcut* s : window.findChildren<QShortcut*>()) emit s->activated();
    EXPECT_TRUE(SendCommand(r.view, ID_PLAY));
    PostCommand(&window, r.view, ID_PLAY);
    Spin(10);
    // One run for each route: menu, tool bar, shortcut, send and post.
    EXPECT_EQ(r.ran.size(), 5u);
    Spin(80);
    // The tool bar's timer has now seen playing == false and enabled the button again.
    EXPECT_TRUE(barPlay->isEnabled());
}

TEST(CommandRouting, UpdateTextAndSubmenusAreRefreshed) {
    Route r;
    // Id 500 is known only to this test; the Route constructor does not register it.
    r.view.OnCommand(500, [](UINT) {});
    r.view.OnUpdateCommand(500, [](CCmdUI& ui) { ui.SetText(L"Renamed"); });
    QMenu menu;
    QMenu* sub = menu.addMenu(QStringLiteral("Sub"));
    QAction* item = MakeCommandAction(sub, 500, L"Old");
    sub->addAction(item);
    QAction* play = MakeCommandAction(sub, ID_PLAY, L"Play");
    sub->addAction(play);
    r.playing = true;
    // menu.actions() holds only the submenu's own action, yet the items inside the submenu change,
    // so the refresh descends into submenus.
    RefreshCommandActions(menu.actions(), r.view);
    EXPECT_EQ(item->text(), QStringLiteral("Renamed"));
    EXPECT_FALSE(play->isEnabled());
    EXPECT_EQ(CommandIdOf(item), 500u);
    // The submenu's action was not made by MakeCommandAction, so it carries id 0.
    EXPECT_EQ(CommandIdOf(menu.actions().first()), 0u);
}

// A handler that throws costs neither the program nor the next command: the failure
// hook undoes what it can, one stop box shows the exception's text in the language
// of the system.
TEST(CommandRouting, AHandlerThatThrowsIsReportedAndTheProgramGoesOn) {
    // The test runs once per language so that the localised caption is checked both ways.
    for (const bool japanese : {false, true}) {
        talvern::test::ScopedLanguage language(japanese);
        ScopedScriptedUi scripted;
        Route r;
        int undone = 0;
        // Counts calls so the test can show that the hook runs exactly once for each failed
        // command.
        SetCommandFailureHook([&undone] { ++undone; });
        r.view.OnCommand(ID_STOP,
                         [](UINT) { throw std::runtime_error("cannot convert テスト.avi"); });

        // Returns true although the handler threw: the command counts as handled and the exception
        // does not leave the dispatch.
        EXPECT_TRUE(DispatchCommand(r.view, ID_STOP));
        EXPECT_EQ(undone, 1);
        ASSERT_EQ(scripted.ui.messageBoxes.size(), 1u);
        EXPECT_EQ(scripted.ui.messageBoxes[0].caption, japanese ? L"エラー" : L"Error");
        // The exception's UTF-8 text reaches the box unchanged, non-ASCII name included.
        EXPECT_EQ(scripted.ui.messageBoxes[0].text, L"cannot convert テスト.avi");
        EXPECT_EQ(scripted.ui.messageBoxes[0].type, MB_OK | MB_ICONSTOP);

        // After the failure the same route runs the next command normally.
        EXPECT_TRUE(DispatchCommand(r.view, ID_PLAY));
        EXPECT_EQ(r.ran.back(), std::make_pair("view", UINT(ID_PLAY)));
        // Cleared because the hook captures the local `undone` by reference, which goes out of
        // scope at the end of this iteration.
        SetCommandFailureHook({});
    }
}
