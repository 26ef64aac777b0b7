#pragma once
// The number-entry frame of the job pages: a group box with an edit. The
// page reads the value within [Min, Max] (note the order Max, Min); the frame
// itself tells the user what is wrong and focuses the edit.
#include <QFrame>

class QGroupBox;
class QLineEdit;

class TReadNum : public QFrame {
    Q_OBJECT
public:
    explicit TReadNum(QWidget* parent = nullptr, const QString& caption = "Your caption",
                      const QString& text = QString());
    bool ReadExtValue(long double& X, long double Max, long double Min);
    bool ReadSingleValue(float& X, long double Max, long double Min);
    bool ReadIntValue(int& X, long double Max, long double Min);

    QGroupBox* NumBox;
    QLineEdit* NumEdit;

private:
    bool CheckRange(long double value, long double Max, long double Min);
    void Refuse(const std::string& message);
};
