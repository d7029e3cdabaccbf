// Shared helpers for the QtTest executables, as far as the test's tier links them: an
// isolated settings store and fake outside programs for every test, recorders of
// browser addresses from QtGui on, automatic answers to modal dialogs with widgets.
#pragma once

#include "testsupport_core.h"
#if defined(VG_TEST_WITH_WIDGETS)
#include "testsupport_widgets.h"
#include <QApplication>
#define VG_TEST_APPLICATION QApplication
#elif defined(VG_TEST_WITH_GUI)
#include "testsupport_gui.h"
#include <QGuiApplication>
#define VG_TEST_APPLICATION QGuiApplication
#endif

#ifdef VG_TEST_APPLICATION
// The test entry with the richest application object the test's tier links.
#define VG_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        vgtest::initTestEnvironment();                                                             \
        Q_INIT_RESOURCE(varnokgui);                                                                \
        VG_TEST_APPLICATION app(argc, argv);                                                       \
        vgtest::initTestApplication();                                                             \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return vgtest::exec(&tc, argc, argv);                                                      \
    }
#endif
