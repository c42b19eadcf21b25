/*
 * Builds the merge tag menus from an indented text table: parse() turns each line into an Item and
 * nests it under the last submenu one level up. Each of the two public menus is kept in a
 * function-local static, so its parse runs on first use only. The prepared comments menu comes
 * from a second parse whose Client and Property Address submenus are flattened into their parents;
 * the main window menu keeps them. tagText() gives the form a chosen tag is written in.
 */
#include "MergeTags.h"

#include <QStringList>

namespace MergeTags {

namespace {

/*
    The tag menu, one entry per line: two blanks of indent per level, a
    caption alone for a submenu, "caption = tag" for an entry, "[summary]"
    after a submenu that only the summary page offers.  Captions are at
    most 30 characters, tags at most 25.
*/
const char MenuText[] = R"(Inspector
  First Name = $InspFName
  Middle Initial = $InspMI
  Last Name = $InspLName
  License = $InspLic
  First, MI, Last Name = $InspName
  Sponsor First Name = $SpInspFName
  Sponsor Middle Initial = $SpInspMI
  Sponsor Last Name = $SpInspLName
  Sponsor License = $SpInspLic
  Sponsor First, MI, Last Name = $SpInspName
Company
  Property Inspection
    Name = $CoName
    Address Line 1 = $CoAddr1
    Address Line 2 = $CoAddr2
    City = $CoCity
    State = $CoState
    Zipcode = $CoZip
    Voice = $CoPhone
    Fax = $CoFax
    EMail = $CoEMail
    State, Zip = $CoStateZip
    Addr, City, State, Zip = $CoAddrCityStateZip
    Voice, Fax = $CoVoiceFax
    Voice, Fax, Email = $CoVoiceFaxEmail
  WDI
    Name = $WDICoName
    Address Line 1 = $WDICoAddr1
    Address Line 2 = $WDICoAddr2
    City = $WDICoCity
    State = $WDICoState
    Zipcode = $WDICoZip
    Voice = $WDICoPhone
    Fax = $WDICoFax
    EMail = $WDICoEMail
    State, Zip = $WDICoStateZip
    Addr, City, State, Zip = $WDICoAddrCityStateZip
    Voice, Fax = $WDICoVoiceFax
    Voice, Fax, Email = $WDICoVoiceFaxEmail
Client
  Company = CCompany
  Names
    Primary Client
      First Name = CFName
      Middle Initial = CMI
      Last Name = CLName
      First, MI, Last Name = $CName
    Secondary Client
      First Name = CFName2
      Middle Initial = CMI2
      Last Name = CLName2
      First, MI, Last Name = $CName2
    Names Combined = $Client
  Address
    Address Line 1 = CAdr1
    Address Line 2 = CAdr2
    Both Address Lines (as needed) = $CAddr
  City = CCity
  State = CState
  Zipcode = CZip
  Phone
    Day = CPhone
    Evening = CPhoneE
    Cellular = CPhoneC
    Pager = CPhoneP
    Fax = CPhoneF
  Email = CEmail
  Notes = CNotes
Property
  Address
    Address Line 1 = PAdr1
    Address Line 2 = PAdr2
    Both Address Lines (as needed) = $PAddr
  City = PCity
  State = PState
  Zipcode = PZip
  Notes = PNotes
Fee
  Services List = $ServicesList:$
  Service Item = $SItem:1
  Service Fee = $SFee:$1
  Subtotal = $SubTotal:$
  Tax Rate = FeeTaxRate
  Tax Amount = $TaxAmount:$
  Total Amount = $FeeTotal:$
  Balance = FeeBal:$
  Last Payment = FeeLastPay
  Payment Type = $FeePayType
  Payment Info = FeePayInfo
  Notes = FeeNotes
Realtor
  Buyer
    Realty Company
      Company Name = $BRealtor
      Address Line 1 = $BRAddr1
      Address Line 2 = $BRAddr2
      City = $BRCity
      State = $BRState
      Zipcode = $BRZip
      Phone = $BRPhone
      Fax = $BRFax
      Notes = $BRNotes
    Agent
      Agent Name = $BAgent
      Phone = $BAPhone
      Cellular = $BACell
      Pager = $BAPager
      Fax = $BAFax
      Email = $BAEMail
      Notes = $BANotes
  Seller
    Realty Company
      Company Name = $SRealtor
      Address Line 1 = $SRAddr1
      Address Line 2 = $SRAddr2
      City = $SRCity
      State = $SRState
      Zipcode = $SRZip
      Phone = $SRPhone
      Fax = $SRFax
      Notes = $SRNotes
    Agent
      Agent Name = $SAgent
      Phone = $SAPhone
      Cellular = $SACell
      Pager = $SAPager
      Fax = $SAFax
      Email = $SAEMail
      Notes = $SANotes
  Notes = RNotes
Inspection Report
  Report Number = ReportNo
  Report Date (mm/dd/yyyy) = ReportDate
  Report Date (day, m d, yyyy) = $ReportDate:Long
  Inspection Notes, Line n = $InspNotes:1
  Report Comments [summary]
    Additional Information = AddInfoCmt
    Structural Systems
      Foundations = FndCmt
      Grading and Drainage = GradingCmt
      Roof Covering = RoofCvrCmt
      Roof Structure and Attic = RfAtticCmt
      Walls = WallsCmt
      Ceilings and Floors = CeilFlrCmt
      Doors = DoorsCmt
      Windows = WindowsCmt
      Fireplace/Chimney = FireplcCmt
      Porches, Decks and Carports = PorchesCmt
      Other = SSOtherCmt
    Electrical Systems
      Service Entrance and Panels = SrvcEntCmt
      Branch Circuits = BranchCmt
    Heating/Air Conditioning
      Heating Equipment = HeatCmt
      Heating Type = HeatType
      Heating Energy Source = HeatESrc
      Cooling Equipment = CoolCmt
      Cooling Type = CoolType
      Cooling Energy Source = CoolESrc
      Ducts and Vents = DuctsCmt
    Plumbing Systems
      Water Supply System = WSupplyCmt
      Drains, Wastes, Vents = WDrainsCmt
      Water Heating Equipment = WHeatCmt
      Water Heater Energy Source = WHeatESrc
      Hydro-Therapy Equipment = HydroCmt
    Appliances
      Dishwasher = DishwshCmt
      Food Waste Disposer = DisposrCmt
      Range Hood = RangeHdCmt
      Ranges/Ovens/Cooktops = CooktopCmt
      Microwave Cooking Equipment = MicrowvCmt
      Trash Compactor = CompactCmt
      Bathroom Exhaust Fans/Heaters = BathFanCmt
      Whole House Vacuum Systems = VacuumCmt
      Garage Door Operators = GDoorOpCmt
      Door Bell and Chimes = DBellCmt
      Dryer Vents = DryVentCmt
      Other Built-in Appliances = BuiltinCmt
    Optional Systems
      Lawn Sprinklers = SprinkCmt
      Swimming Pools and Equipment = PoolsCmt
      Outbuildings = OutbldCmt
      Outdoor Cooking Equipment = OutCookCmt
      Outdoor Cooking Energy Source = OutCookSrc
      Gas Lines = GasLineCmt
      Water Wells = WellsCmt
      Well Pump Type = WellsPump
      Well Storage Equipment = WellsStor
      Septic Systems = SepticCmt
      Security Systems = SecureCmt
      Fire Protection Equipment = FireCmt
  Auto Summary [summary]
    Linked Text
      All Systems = $LinkedText:All
      Structural = $LinkedText:SS
      Electrical = $LinkedText:ES
      Heating & A/C = $LinkedText:HAC
      Plumbing = $LinkedText:PS
      Appliances = $LinkedText:AP
      Optional = $LinkedText:OS
    Full Text
      In Need Of Repair
        All Systems = $InNeedOfRepair:All
        Structural = $InNeedOfRepair:SS
        Electrical = $InNeedOfRepair:ES
        Heating & A/C = $InNeedOfRepair:HAC
        Plumbing = $InNeedOfRepair:PS
        Appliances = $InNeedOfRepair:AP
        Optional = $InNeedOfRepair:OS
Miscellaneous
  Short Date (mm/dd/yyyy) = $ShortDate
  Long Date (day, m d, yyyy) = $LongDate
  Include RTF File = $IncRTFFile:*.rtf
)";

// A line's level is its leading blanks halved: "    Name = $CoName" has 4 blanks, so it is level 2
// with caption "Name" and tag "$CoName". A line without " = " becomes a submenu that takes the
// deeper lines after it.
QList<Item> parse()
{
    QList<Item> top;
    // The open submenus, by level.
    QList<QList<Item> *> open = {&top};
    // SkipEmptyParts drops the blank line after the last entry, and any blank line in between, so
    // none becomes an empty submenu.
    const QStringList lines = QString::fromLatin1(MenuText).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        qsizetype indent = 0;
        while (indent < line.size() && line.at(indent) == u' ')
            ++indent;
        // An odd blank count rounds down: three blanks count as level 1.
        const int level = int(indent / 2);
        // Shrinking to level + 1 closes every submenu deeper than this line before the append
        // below. The pointers dropped here point into items of the list about to grow, which an
        // append may move.
        open.resize(level + 1);
        Item item;
        QString text = line.trimmed();
        // " [summary]" is 10 characters, which chop(10) removes: "Report Comments [summary]"
        // becomes caption "Report Comments" with summaryOnly set.
        if (text.endsWith(QLatin1String(" [summary]"))) {
            item.summaryOnly = true;
            text.chop(10);
        }
        // The first " = " splits the caption from the tag; adding 3 to its index skips the
        // separator itself.
        const qsizetype equals = text.indexOf(QLatin1String(" = "));
        item.caption = equals < 0 ? text : text.left(equals);
        if (equals >= 0)
            item.tag = text.mid(equals + 3);
        open[level]->append(item);
        // A new submenu becomes the open list for level + 1, so the next line, two blanks deeper,
        // lands in its children.
        if (item.isSubmenu())
            open.append(&open[level]->last().children);
    }
    return top;
}

// The Address submenus of the client and the property give their entries
// to their parent menu.
void flattenAddresses(QList<Item> &items)
{
    // Only the top-level Client and Property menus change; every other menu keeps its submenus.
    for (Item &menu : items) {
        if (menu.caption != QLatin1String("Client") && menu.caption != QLatin1String("Property"))
            continue;
        QList<Item> flat;
        for (const Item &child : std::as_const(menu.children)) {
            if (child.caption == QLatin1String("Address"))
                flat += child.children;
            else
                flat.append(child);
        }
        // The flattened list replaces the children through the reference the loop holds.
        menu.children = flat;
    }
}

} // namespace

const QList<Item> &mainWindowMenu()
{
    // A function-local static is built on the first call only, and C++ runs that initialization
    // once even with concurrent callers. Later calls return the same list.
    static const QList<Item> menu = parse();
    return menu;
}

const QList<Item> &preparedCommentsMenu()
{
    // Parsed separately from mainWindowMenu(), so the flattening here never changes the main
    // window's menu.
    static const QList<Item> menu = [] {
        QList<Item> items = parse();
        flattenAddresses(items);
        return items;
    }();
    return menu;
}

QString tagText(const QString &name)
{
    // No escaping is done; the name is written as given, so "CCity" gives "<CCity>".
    return QLatin1Char('<') + name + QLatin1Char('>');
}

} // namespace MergeTags
