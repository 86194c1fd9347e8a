/*
 * Builds complete HTML pages as strings, one kind for a single gene and one for a genome scan.
 * Both run from PageStart, which holds the policy, title and style, through sections made of field
 * tables, data tables and figures, to PageEnd with the script. Text from the views is escaped
 * where it is put into the markup, while SVG goes in as markup and PNG as base64. The script finds
 * its elements by id and data attributes, so the ids written here, those in the style and those in
 * the script have to change together.
 */
#include "html/html_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "figure/figure_files.h"
#include "figure/figure_format.h"

namespace halvorn {
namespace {

// Nothing may be fetched: the policy forbids every source but the page's own
// styles, script and data: images, so a page that tried would show it.
constexpr const char* kHead =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
    "script-src 'unsafe-inline'; img-src data:\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

// The first column of the gene table sticks to the left and the header to the top; their shared
// corner cell gets the higher z-index so that rows and names pass beneath it. The
// content-visibility rule lets a browser skip rendering rows that are out of view, with 1.5rem as
// their assumed height. The arrows after a heading follow the aria-sort attribute that the script
// sets.
constexpr const char* kStyle = R"(<style>
body{font-family:"DejaVu Sans",Verdana,sans-serif;margin:0 auto;max-width:72rem;padding:0 1rem 3rem;color:#111;line-height:1.4}
h1{font-size:1.5rem;margin:1.2rem 0 .2rem}h2{font-size:1.2rem;margin-top:2rem;border-bottom:1px solid #ccc}
h3{font-size:1.05rem;margin-top:1.5rem}
.generator{color:#555;margin:0}nav a{margin-right:1rem}
table{border-collapse:collapse;font-size:.85rem}th,td{padding:.15rem .5rem;text-align:left;vertical-align:top}
table.data th{background:#eee;position:sticky;top:0}table.data td{border-top:1px solid #e3e3e3}
table.data td.num{text-align:right;font-variant-numeric:tabular-nums}
table.fields th{font-weight:normal;color:#444;padding-left:0}
#genes th{cursor:pointer;user-select:none;white-space:nowrap}
#genes th[aria-sort=ascending]::after{content:" \25B2"}#genes th[aria-sort=descending]::after{content:" \25BC"}
#genes tbody tr{content-visibility:auto;contain-intrinsic-size:auto 1.5rem}
#genes td{text-align:right;font-variant-numeric:tabular-nums}
#genes td:first-child,#genes th:first-child{position:sticky;left:0;text-align:left;background:#fff;z-index:1}
#genes th:first-child{background:#eee;z-index:2}
.answer{font-size:1.1rem;font-weight:bold}
details summary{cursor:pointer;font-size:1.2rem;font-weight:bold;margin-top:2rem}
.scroll{max-height:70vh;overflow:auto;border:1px solid #ddd}
.filters{margin:.5rem 0}.filters label,.filters button{margin-right:1rem}
figure{margin:1rem 0}figure svg,figure img{width:100%;max-width:60rem;height:auto;display:block}
.note{color:#444;font-size:.9rem}
</style>
)";

// Sorting by a column (numbers as numbers, then text; a second click turns
// the order), filtering by name and by q, and, at #selftest, a check of both
// written into the page (for tests in a headless browser).
constexpr const char* kScript = R"(<script>
(function(){
var marks=[];window.addEventListener('error',function(e){marks.push('error: '+e.message);});
var t=document.getElementById('genes');
function report(text){var p=document.createElement('pre'),f=performance.getEntriesByName('first-contentful-paint')[0],n=performance.getEntriesByType('navigation')[0];
p.id='selftest-result';p.textContent=text+(n?' load_ms='+Math.round(n.loadEventStart):'')+' done_ms='+Math.round(performance.now())+(f?' fcp_ms='+Math.round(f.startTime):'');document.body.appendChild(p);}
function selftest(run){if(location.hash==='#selftest')window.addEventListener('load',run);}
if(!t){selftest(function(){report('selftest '+(marks.length?'failed ':'ok ')+'figures='+document.querySelectorAll('figure').length+(marks.length?' '+marks.join(';'):''));});return;}
var body=t.tBodies[0],rows=Array.prototype.slice.call(body.rows),heads=t.tHead.rows[0].cells,dir={};
var numeric=/^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/;
function value(r,c){var s=r.cells[c].textContent;return numeric.test(s)?parseFloat(s):null;}
function sortBy(c){
var d=dir[c]=dir[c]===1?-1:1;
var keyed=rows.map(function(r,i){return [value(r,c),r.cells[c].textContent,i,r];});
keyed.sort(function(a,b){
if(a[0]!==null&&b[0]!==null){if(a[0]!==b[0])return d*(a[0]-b[0]);}
else if(a[0]!==null)return -1;else if(b[0]!==null)return 1;
if(a[1]!==b[1])return d*(a[1]<b[1]?-1:1);return a[2]-b[2];});
rows=keyed.map(function(k){return k[3];});draw();
for(var i=0;i<heads.length;i++)heads[i].setAttribute('aria-sort',i===c?(d===1?'ascending':'descending'):'none');}
Array.prototype.forEach.call(heads,function(h,c){h.addEventListener('click',function(){sortBy(c);});});
var byName=document.getElementById('filter-name'),byQ=document.getElementById('filter-q'),shown=document.getElementById('shown');
var all=document.getElementById('show-all'),drawn=+t.getAttribute('data-drawn');
function draw(){var f=document.createDocumentFragment();rows.forEach(function(r){if(!r.hidden)f.appendChild(r);});
rows.forEach(function(r){if(r.hidden)f.appendChild(r);});body.appendChild(f);}
function count(n){shown.textContent=n+' of '+rows.length+' genes shown'+(all&&!all.hidden&&n>drawn?' (the first '+drawn+' drawn)':'');}
if(all)all.addEventListener('click',function(){t.classList.add('all');all.hidden=true;filter();});
var nameCol=+t.getAttribute('data-name-column'),qCol=t.hasAttribute('data-q-column')?+t.getAttribute('data-q-column'):-1;
function filter(){var s=byName.value.toLowerCase(),q=byQ?parseFloat(byQ.value):NaN,n=0;
rows.forEach(function(r){var ok=r.cells[nameCol].textContent.toLowerCase().indexOf(s)>=0;
if(ok&&!isNaN(q)&&qCol>=0){var v=value(r,qCol);ok=v!==null&&v<=q;}r.hidden=!ok;if(ok)n++;});
draw();count(n);}
byName.addEventListener('input',filter);if(byQ)byQ.addEventListener('input',filter);
selftest(function(){
var out=['rows='+body.rows.length],c=qCol>=0?qCol:nameCol;
function ordered(sign){var last=null,ok=true;rows.forEach(function(r){var v=value(r,c);if(v===null)return;if(last!==null&&sign*(v-last)<0)ok=false;last=v;});return ok;}
heads[c].click();out.push('ascending='+ordered(1));heads[c].click();out.push('descending='+ordered(-1));
byName.value=rows[0].cells[nameCol].textContent;filter();out.push('filtered='+rows.filter(function(r){return !r.hidden;}).length);
byName.value='';filter();
report('selftest '+(marks.length?'failed ':'ok ')+out.join(' ')+(marks.length?' '+marks.join(';'):''));});
})();
</script>
)";

bool LooksNumeric(const std::string& text) {
  // An empty text needs its own test: strtod would stop at once on the terminator, and the last
  // line would take that for a number.
  if (text.empty()) return false;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  // The whole text has to be consumed, so 1e-5 counts as a number while a lone dash or 12 bp does
  // not. strtod also accepts inf and nan.
  return end != nullptr && *end == '\0';
}

std::string FieldsTable(const HtmlFields& fields) {
  std::string html = "<table class=\"fields\">\n";
  for (const auto& [label, value] : fields) {
    html += "<tr><th scope=\"row\">" + HtmlEscaped(label) + "</th><td>" + HtmlEscaped(value) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

// A table of data; with markNumbers each number's cell is marked for
// right alignment (the gene table aligns its columns by style instead, which
// keeps a page of many thousand rows small).
std::string DataTable(const HtmlTable& table, const std::string& attributes, bool markNumbers = true) {
  // The attributes are inserted as they are, so the caller supplies the leading space and escapes
  // any text in them. Only the cells are escaped here.
  std::string html = "<table class=\"data\"" + attributes + ">\n<thead><tr>";
  for (const std::string& cell : table.header) html += "<th scope=\"col\">" + HtmlEscaped(cell) + "</th>";
  html += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : table.rows) {
    html += "<tr>";
    for (const std::string& cell : row) {
      html += markNumbers && LooksNumeric(cell) ? "<td class=\"num\">" : "<td>";
      html += HtmlEscaped(cell) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

// The SVG document as an element of the page: without its XML declaration.
std::string InlineSvg(const std::string& svg) {
  // An XML declaration has no place inside an HTML body, so whatever precedes the svg element is
  // cut off. A text without that element yields an empty string, and its figure is then left with
  // no drawing.
  const std::size_t open = svg.find("<svg");
  return open == std::string::npos ? std::string() : svg.substr(open);
}

// Each inline SVG gets ids of its own: "f<number>-" before those cairo gave it.
std::string Figure(const HtmlFigure& figure, std::size_t& count) {
  std::string html = "<figure aria-label=\"" + HtmlEscaped(figure.title) + "\">\n";
  // The count belongs to the caller and runs on through the page, so the first figure gets the
  // prefix f1- and the next f2-. Ids must be unique in the whole page: if two drawings shared one,
  // a reference in the second could pick up the first one's shape. Images advance the count too,
  // which only leaves a gap in the numbers.
  ++count;
  // The SVG wins when a figure has both forms. The PNG is embedded as a data URI, the one image
  // source the page's policy allows.
  if (!figure.svg.empty()) {
    html += SvgWithIdPrefix(InlineSvg(figure.svg), "f" + std::to_string(count) + "-");
  } else {
    html += "<img alt=\"" + HtmlEscaped(figure.title) + "\" src=\"data:image/png;base64," + Base64(figure.png) + "\">";
  }
  // The figure draws its title and caption itself.
  return html + "\n</figure>\n";
}

std::string PageStart(const std::string& title, const std::string& generator) {
  std::string style = kStyle;
  // The rule hides rows by their place in the table body: with a limit of 500 it would hide row
  // 501 onwards. The script moves the rows that pass a filter to the front, so the rows left
  // visible are the first that pass, and adding the class all to the table lifts the limit. kStyle
  // must keep its closing tag, since otherwise rfind finds nothing and insert throws.
  style.insert(style.rfind("</style>"),
               "#genes:not(.all) tbody tr:nth-child(n+" + std::to_string(kDrawnGeneRows + 1) + "){display:none}\n");
  // The head comes first so that its charset and policy are in force before the title, style and
  // script are read.
  return std::string(kHead) + "<title>" + HtmlEscaped(title) + "</title>\n" + style + "</head>\n<body>\n<h1>" +
         HtmlEscaped(title) + "</h1>\n<p class=\"generator\">" + HtmlEscaped(generator) + "</p>\n";
}

// The script stands at the end of the body because it looks up the gene table as soon as it runs,
// and the table has to exist by then. On a page without that table it does nothing but the
// self-test.
std::string PageEnd() { return std::string(kScript) + "</body>\n</html>\n"; }

std::string CountText(std::size_t count) { return std::to_string(count); }

std::string QText(double q) {
  char buffer[32];
  // The %g format drops trailing zeros, so 0.05 is shown as 0.05, where std::to_string would give
  // 0.050000. At most six significant digits and an exponent fit easily in the buffer.
  std::snprintf(buffer, sizeof buffer, "%g", q);
  return buffer;
}

}  // namespace

// Each character is replaced in a single pass, so the ampersand of an entity just written is not
// escaped again. Both kinds of quote are covered, which lets the result stand inside an attribute
// value as well as between tags. Text that is already escaped must not be passed in, or its
// entities would show as literal text.
std::string HtmlEscaped(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char ch : text) {
    switch (ch) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += ch;
    }
  }
  return escaped;
}

std::string Base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of three bytes, full or not, becomes four characters: 4 bytes give (4 + 2) / 3 * 4
  // = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto byte = [&](std::size_t k) {
      // The step through unsigned char matters where char is signed: a byte above 127 would
      // otherwise widen to a value with its high bits set and spoil the rest of the triple. Places
      // past the end read as 0.
      return k < bytes.size() ? static_cast<unsigned>(static_cast<unsigned char>(bytes[k])) : 0u;
    };
    // Three bytes make 24 bits, read off as four groups of 6. The single byte M is 0x4D, so the
    // triple is 0x4D0000; its first two groups are 19 and 16, giving T and Q, and two equals signs
    // fill the places with no input.
    const unsigned triple = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kAlphabet[(triple >> 18) & 63u];
    out += kAlphabet[(triple >> 12) & 63u];
    out += i + 1 < bytes.size() ? kAlphabet[(triple >> 6) & 63u] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[triple & 63u] : '=';
  }
  return out;
}

// Returns indexes into data.genes in their existing order. The number of tested genes is settled
// first, because it decides the rule for the whole scan. With fewGenes at 5, a scan of 3 tested
// genes lists all three, while one of 200 lists just those whose q-value is at most qThreshold. A
// gene without a P-value is never listed, and in a larger scan neither is one without a q-value.
std::vector<std::size_t> GenesWithSections(const GenomeFigureData& data, double qThreshold, std::size_t fewGenes) {
  std::vector<std::size_t> chosen;
  const auto tested = static_cast<std::size_t>(
      std::count_if(data.genes.begin(), data.genes.end(), [](const GenomeGene& g) { return g.pValue.has_value(); }));
  for (std::size_t i = 0; i < data.genes.size(); ++i) {
    const GenomeGene& gene = data.genes[i];
    if (!gene.pValue) continue;
    if (tested <= fewGenes || (gene.qValue && *gene.qValue <= qThreshold)) chosen.push_back(i);
  }
  return chosen;
}

std::vector<HtmlFigure> GenomeHtmlFigures(const std::vector<GenomeFigureData>& panels) {
  std::vector<HtmlFigure> figures;
  if (panels.empty()) return figures;
  const auto tested = static_cast<std::size_t>(std::count_if(panels.front().genes.begin(), panels.front().genes.end(),
                                                             [](const GenomeGene& g) { return g.pValue.has_value(); }));
  // A single choice covers all three figures, taken from the tested genes of the first panel
  // alone. Exactly kMostSvgGenomePoints is still drawn as SVG; one more switches to PNG, whose
  // size does not grow with an element for each point.
  const bool asImage = tested > kMostSvgGenomePoints;
  FigureFileOptions options;
  options.pngDotsPerInch = 150.0;
  for (const GenomeFigureKind kind :
       {GenomeFigureKind::kManhattan, GenomeFigureKind::kQq, GenomeFigureKind::kHistogram}) {
    HtmlFigure figure;
    figure.title = GenomeFigureTitle(kind, panels);
    if (asImage) {
      figure.png = RenderGenomeFigure(kind, panels, FigureFormat::kPng, options);
    } else {
      figure.svg = RenderGenomeFigure(kind, panels, FigureFormat::kSvg, options);
    }
    figures.push_back(std::move(figure));
  }
  return figures;
}

// Assembles the page from top to bottom in the order of its links. The figures' link and their
// section hang on the same condition, so no link leads nowhere; the other three sections are
// written even when their tables are empty.
std::string GenePageHtml(const GenePageView& view) {
  std::string html = PageStart(view.geneName, view.generator);
  html += "<nav><a href=\"#settings\">Settings</a><a href=\"#observed\">Observed</a><a href=\"#results\">Results</a>";
  if (!view.figures.empty()) html += "<a href=\"#figures\">Figures</a>";
  html += "</nav>\n";
  html += "<section id=\"settings\">\n<h2>Settings</h2>\n" + FieldsTable(view.settings) + "</section>\n";
  html += "<section id=\"observed\">\n<h2>Observed statistics</h2>\n" + FieldsTable(view.observed) + "</section>\n";
  html +=
      "<section id=\"results\">\n<h2>Results</h2>\n<p class=\"note\">P-values: the share of replicates at least "
      "as extreme as the data, per recombination parameter R.</p>\n" +
      DataTable(view.results, "") + "<h3>Critical values of the largest window G</h3>\n" + DataTable(view.critical, "");
  for (const std::string& note : view.notes) html += "<p class=\"note\">" + HtmlEscaped(note) + "</p>\n";
  html += "</section>\n";
  if (!view.figures.empty()) {
    html += "<section id=\"figures\">\n<h2>Figures</h2>\n";
    // Starts at 0 because Figure adds one before it uses the number.
    std::size_t count = 0;
    for (const HtmlFigure& figure : view.figures) html += Figure(figure, count);
    html += "</section>\n";
  }
  return html + PageEnd();
}

// Assembles the scan page: summary, gene table, genome figures, gene sections, then settings. The
// genome figures are rendered during this call, whereas the gene sections arrive with theirs
// ready. Optional parts are tested once for their link and again for their section, so both tests
// have to stay the same.
std::string ScanPageHtml(const ScanPageView& view) {
  const std::string title = view.title.empty() ? std::string("Genome scan") : view.title;
  std::string html = PageStart(title, view.generator);
  html += "<nav><a href=\"#summary\">Summary</a><a href=\"#gene-table\">Genes</a>";
  if (!view.genome.empty()) html += "<a href=\"#genome\">Genome figures</a>";
  if (!view.sections.empty()) html += "<a href=\"#gene-sections\">Gene figures</a>";
  html += "<a href=\"#settings\">Settings</a></nav>\n<section id=\"summary\">\n<h2>Summary</h2>\n";
  if (!view.answer.empty()) html += "<p class=\"answer\">" + HtmlEscaped(view.answer) + "</p>\n";
  if (!view.significant.rows.empty()) html += DataTable(view.significant, " id=\"significant\"");
  // A copy, because the view is const and the counts of genes by q-value are added after its own
  // entries.
  HtmlFields summary = view.summary;
  if (!view.genome.empty()) {
    // Only the first panel is counted, and its test name goes into the label. The thresholds are
    // inclusive and overlap: a gene with q = 0.01 is counted at 0.01 and at every larger
    // threshold. A gene without a q-value is counted at none.
    const GenomeFigureData& chosen = view.genome.front();
    for (const double q : kSummaryQThresholds) {
      const auto count = static_cast<std::size_t>(std::count_if(
          chosen.genes.begin(), chosen.genes.end(), [q](const GenomeGene& g) { return g.qValue && *g.qValue <= q; }));
      summary.emplace_back("Genes with q \u2264 " + QText(q) + " (" + chosen.testName + ")", CountText(count));
    }
  }
  html += FieldsTable(summary) + "</section>\n";

  html +=
      "<section id=\"gene-table\">\n<h2>Genes</h2>\n<div class=\"filters\"><label>Name contains <input "
      "id=\"filter-name\" type=\"search\"></label>";
  // Without a q column the input is left out, and the script, finding none, filters by name alone.
  if (view.qColumn) {
    html += "<label>q at most <input id=\"filter-q\" type=\"number\" min=\"0\" max=\"1\" step=\"any\"></label>";
  }
  const std::size_t genes = view.genes.rows.size();
  const bool partly = genes > kDrawnGeneRows;
  const std::string drawn = std::to_string(kDrawnGeneRows);
  // The script rewrites this text after each filtering, so the wording here has to match its count
  // function, or the line would change its form at the first key typed.
  html += "<span id=\"shown\">" + CountText(genes) + " of " + CountText(genes) + " genes shown" +
          (partly ? " (the first " + drawn + " drawn)" : std::string()) + "</span>";
  // The button exists only when the table is longer than the limit. The script hides it once
  // pressed, and takes a missing or hidden button to mean that no row is held back.
  if (partly) html += "<button id=\"show-all\" type=\"button\">Draw all " + CountText(genes) + " genes</button>";
  html += "</div>\n<p class=\"note\">Click a column's name to sort by it; click again to turn the order." +
          (partly ? " The filters search every gene; the first " + drawn + " that pass are drawn." : std::string()) +
          "</p>\n<div class=\"scroll\">\n";
  // The script uses the column numbers directly as cell indexes, so they count from 0. It reads
  // data-drawn for the wording of its count, while the style rule does the hiding; both take the
  // number from kDrawnGeneRows and so agree.
  std::string attributes =
      " id=\"genes\" data-name-column=\"" + std::to_string(view.nameColumn) + "\" data-drawn=\"" + drawn + "\"";
  if (view.qColumn) attributes += " data-q-column=\"" + std::to_string(*view.qColumn) + "\"";
  html += DataTable(view.genes, attributes, false) + "</div>\n</section>\n";

  // Shared by the genome figures and the gene sections, so that the id prefixes stay distinct
  // across the page. Starting again for each section would make ids collide.
  std::size_t count = 0;
  if (!view.genome.empty()) {
    html += "<section id=\"genome\">\n<h2>Genome figures</h2>\n";
    for (const HtmlFigure& figure : GenomeHtmlFigures(view.genome)) html += Figure(figure, count);
    html += "</section>\n";
  }
  if (!view.sections.empty()) {
    html += "<section id=\"gene-sections\">\n<h2>Gene figures</h2>\n";
    for (const ScanGeneSection& section : view.sections) {
      html += "<section class=\"gene\">\n<h3>" + HtmlEscaped(section.gene) + "</h3>\n" + FieldsTable(section.facts);
      for (const HtmlFigure& figure : section.figures) html += Figure(figure, count);
      html += "</section>\n";
    }
    html += "</section>\n";
  }
  // The details element starts closed and opens without any script.
  html +=
      "<section id=\"settings\">\n<details>\n<summary>Settings and provenance</summary>\n" + FieldsTable(view.settings);
  // With no inputs the heading is left out too, rather than standing over an empty table.
  if (!view.inputs.empty()) {
    html +=
        "<h3>Inputs</h3>\n<table class=\"data\">\n<thead><tr><th scope=\"col\">File</th><th "
        "scope=\"col\">SHA-256</th></tr></thead>\n<tbody>\n";
    for (const auto& [path, digest] : view.inputs) {
      html += "<tr><td>" + HtmlEscaped(path) + "</td><td><code>" + HtmlEscaped(digest) + "</code></td></tr>\n";
    }
    html += "</tbody>\n</table>\n";
  }
  html += "</details>\n</section>\n";
  return html + PageEnd();
}

}  // namespace halvorn
