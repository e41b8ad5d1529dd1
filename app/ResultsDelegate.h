#pragma once
class QTableView;

// Gives the results view its drawing: band or highlight background, the check box of the Group
// cell, the padlock of a locked Status cell, and one line of text cut with an ellipsis.
void InstallResultsDelegate(QTableView* view);
