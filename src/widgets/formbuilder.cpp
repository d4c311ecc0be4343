/*
 * Creates each dialog control with its caption and parent, and gives it its object name through
 * named(), which returns the control so it can be stored. The remaining helpers wire a radio
 * button's selection to a handler and keep a hidden widget's space in its layout.
 */
#include "widgets/formbuilder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace tarvo::form {

QGroupBox* group(const char* name, const QString& caption, QWidget* parent) {
    return named(new QGroupBox(caption, parent), name);
}

QRadioButton* option(const char* name, const QString& caption, QWidget* parent) {
    return named(new QRadioButton(caption, parent), name);
}

QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
    auto* b = named(new QPushButton(caption, parent), name);
    // With auto-default off, the button does not become the dialog's default button while it has
    // focus.
    b->setAutoDefault(false);
    return b;
}

QLabel* label(const char* name, const QString& caption, QWidget* parent) {
    return named(new QLabel(caption, parent), name);
}

QComboBox* list(const char* name, QWidget* parent) {
    return named(new QComboBox(parent), name);
}

void onSelected(QRadioButton* choice, QObject* context, std::function<void()> handler) {
    QObject::connect(choice, &QRadioButton::toggled, context,
                     [handler = std::move(handler)](bool on) {
                         // toggled fires on deselection too; only the true case runs the handler,
                         // so switching choices calls the new choice's handler alone.
                         if (on) handler();
                     });
}

void keepPlaceWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

}  // namespace tarvo::form
