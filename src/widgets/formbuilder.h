#pragma once

#include <QString>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QObject;
class QPushButton;
class QRadioButton;
class QWidget;

namespace tarvo::form {

// Building blocks of the dialogs' pages. Every control gets its object name, which is how
// the language table (settings/language.cpp) and the font list (settings/fonts.cpp) find it.

template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

QGroupBox* group(const char* name, const QString& caption, QWidget* parent);
QRadioButton* option(const char* name, const QString& caption, QWidget* parent);
// A push button that Enter never presses by itself (not an auto-default button).
QPushButton* button(const char* name, const QString& caption, QWidget* parent);
QLabel* label(const char* name, const QString& caption, QWidget* parent);
// An empty, non-editable drop-down list.
QComboBox* list(const char* name, QWidget* parent);

// Runs `handler` each time `choice` becomes selected, by a click or from code (while
// `context` lives).
void onSelected(QRadioButton* choice, QObject* context, std::function<void()> handler);

// The widget keeps its place in its layout while hidden.
void keepPlaceWhenHidden(QWidget* widget);

}  // namespace tarvo::form
