<?xml version="1.0" encoding="UTF-8"?>
<!-- MARCXML with Koha 952 / MARC21 852 items -> YAZ OPACXML (opacxml.xsd).
     The YAZ front-end (retrievalinfo syntax="opac") turns this into a Z39.50
     OPAC record (1.2.840.10003.5.102).  Element ORDER matters: yaz_xml_to_opac
     reads the children sequentially, in the order of the ASN.1 definition. -->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:m="http://www.loc.gov/MARC21/slim"
    exclude-result-prefixes="m">
  <xsl:output method="xml" indent="no" encoding="UTF-8"/>
  <xsl:template match="/">
    <xsl:apply-templates select="m:record | m:collection/m:record"/>
  </xsl:template>
  <xsl:template match="m:record">
    <opacRecord>
      <bibliographicRecord><xsl:copy-of select="."/></bibliographicRecord>
      <holdings>
        <xsl:for-each select="m:datafield[@tag='952']">
          <holding>
            <localLocation><xsl:value-of select="m:subfield[@code='b']"/></localLocation>
            <shelvingLocation><xsl:value-of select="m:subfield[@code='c']"/></shelvingLocation>
            <callNumber><xsl:value-of select="m:subfield[@code='o']"/></callNumber>
            <circulations>
              <circulation>
                <xsl:variable name="due" select="m:subfield[@code='q']"/>
                <xsl:variable name="nfl" select="m:subfield[@code='7'] and m:subfield[@code='7'] != '0'"/>
                <xsl:variable name="lost" select="m:subfield[@code='1'] and m:subfield[@code='1'] != '0'"/>
                <xsl:variable name="withdrawn" select="m:subfield[@code='0'] and m:subfield[@code='0'] != '0'"/>
                <availableNow value="{number(not($due) and not($nfl) and not($lost) and not($withdrawn) and not(m:subfield[@code='s']) and not(m:subfield[@code='h'] = '1'))}"/>
                <xsl:if test="$due"><availabilityDate><xsl:value-of select="$due"/></availabilityDate></xsl:if>
                <!-- test records carry a circulation word in 952 $s and a hold flag in $h -->
                <xsl:choose>
                  <xsl:when test="$lost"><restrictions>Lost</restrictions></xsl:when>
                  <xsl:when test="$withdrawn"><restrictions>Withdrawn</restrictions></xsl:when>
                  <xsl:when test="$nfl"><restrictions>Not for loan</restrictions></xsl:when>
                  <xsl:when test="m:subfield[@code='s']"><restrictions><xsl:value-of select="m:subfield[@code='s']"/></restrictions></xsl:when>
                </xsl:choose>
                <itemId><xsl:value-of select="m:subfield[@code='p']"/></itemId>
                <renewable value="0"/>
                <onHold value="{number(m:subfield[@code='h'] = '1')}"/>
              </circulation>
            </circulations>
          </holding>
        </xsl:for-each>
        <!-- 852: location + call number, no circulation data -->
        <xsl:for-each select="m:datafield[@tag='852']">
          <holding>
            <localLocation><xsl:value-of select="m:subfield[@code='b']"/></localLocation>
            <callNumber><xsl:value-of select="normalize-space(concat(m:subfield[@code='h'], ' ', m:subfield[@code='i']))"/></callNumber>
          </holding>
        </xsl:for-each>
      </holdings>
    </opacRecord>
  </xsl:template>
</xsl:stylesheet>
